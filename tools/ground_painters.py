"""The painters of tools/make_ground_materials.py: one function per material, each returning the
linear albedo (size x size x 3) and the height in millimetres (size x size)."""

import numpy as np

import ground_noise as gn


def _palette_pick(palette, choice: np.ndarray) -> np.ndarray:
    """Linear colours picked from a list of sRGB byte triples by a uniform [0, 1) per element."""
    colours = gn.from_srgb(palette)
    return colours[np.minimum((choice * len(palette)).astype(np.int64), len(palette) - 1)]


def _cavity(height: np.ndarray, radius: float, depth: float, amount: float) -> np.ndarray:
    """Faint darkening in the hollows, as ground textures carry: 1 on tops, down to 1 - amount."""
    hollow = np.clip((gn.blur(height, radius) - height) / depth, 0.0, 1.0)
    return 1.0 - amount * hollow


def _scatter(count: int, size: float, seed: int):
    """Points jittered on a grid (even cover without clusters) in a periodic square."""
    cells = int(np.ceil(np.sqrt(count)))
    k = np.arange(cells * cells)
    x = (k % cells + gn.rand(k.size, seed, 0)) * size / cells
    y = (k // cells + gn.rand(k.size, seed, 1)) * size / cells
    return x, y


class Strands:
    """Blades, needles and twigs: tapered curved strokes drawn on a periodic canvas.

    Each strand runs from a root along a quadratic curve bent sideways by `bend` (a fraction of
    its length), `width` wide at the root and narrowing to `tip` times that. After `draw`,
    `along` (0 at the root, 1 at the tip) and `across` (-1..1) say where each pixel lies on its
    strand, and `top` is the strand's index (-1 where none).
    """

    def __init__(self, size: int):
        self.size = size
        self.parts = []

    def add(self, x, y, angle, length, width, bend, tip=0.15, leaf=False):
        """Adds strands; a leaf is pointed at both ends, widest a third of the way along."""
        self.parts.append([np.asarray(v, np.float64) * np.ones_like(x, np.float64)
                           for v in (x, y, angle, length, width, bend, tip, leaf)])

    def draw(self, order):
        x, y, angle, length, width, bend, tip, leaf = (np.concatenate(c)
                                                       for c in zip(*self.parts))
        tip = np.where(leaf > 0, -1.0, tip)
        self.order = np.argsort(order, kind="stable")
        dx, dy = np.cos(angle), np.sin(angle)
        steps = np.linspace(0.0, 1.0, 9)
        shapes = []
        for i in self.order:
            c, half = self._curve(x[i], y[i], dx[i], dy[i], length[i], bend[i], width[i],
                                  tip[i], steps)
            nx, ny = -c[1][1], c[1][0]
            left = np.stack([c[0][0] + nx * half, c[0][1] + ny * half], -1)
            right = np.stack([c[0][0] - nx * half, c[0][1] - ny * half], -1)
            shapes.append(np.concatenate([left, right[::-1]]))
        top = gn.draw_shapes(self.size, shapes) - 1
        self.top = np.where(top >= 0, self.order[np.maximum(top, 0)], -1)
        px, py = gn.grid(self.size)
        m = self.top >= 0
        i = self.top[m]
        rx = gn.wrap_delta(px[m] - x[i], self.size)
        ry = gn.wrap_delta(py[m] - y[i], self.size)
        t = np.clip((rx * dx[i] + ry * dy[i]) / length[i], 0.0, 1.0)
        c, half = self._curve(x[i], y[i], dx[i], dy[i], length[i], bend[i], width[i], tip[i], t)
        ox = rx - (c[0][0] - x[i])
        oy = ry - (c[0][1] - y[i])
        across = (ox * -c[1][1] + oy * c[1][0]) / np.maximum(half, 0.5)
        self.along = np.zeros(px.shape, np.float32)
        self.across = np.zeros(px.shape, np.float32)
        self.along[m] = t
        self.across[m] = np.clip(across, -1, 1)

    @staticmethod
    def _curve(x, y, dx, dy, length, bend, width, tip, t):
        """Points and unit tangents of the curve at t, and the half width there."""
        nx, ny = -dy, dx
        # Control point halfway along, pushed sideways; B(t) = 2t(1-t)C + t^2 P2 from the root.
        cx = 0.5 * length * dx + bend * length * nx
        cy = 0.5 * length * dy + bend * length * ny
        ex, ey = length * dx, length * dy
        bx = x + 2 * t * (1 - t) * cx + t * t * ex
        by = y + 2 * t * (1 - t) * cy + t * t * ey
        tx = 2 * (1 - t) * cx + 2 * t * (ex - cx)
        ty = 2 * (1 - t) * cy + 2 * t * (ey - cy)
        norm = np.maximum(np.hypot(tx, ty), 1e-6)
        blade = 1 - (1 - tip) * t ** 1.5
        leaf = np.sin(np.pi * np.clip(t, 0, 1) ** 0.75) ** 0.8
        half = 0.5 * width * np.where(tip < 0, leaf, blade)
        return ((bx, by), (tx / norm, ty / norm)), half


def _grass(size, metres, seed, palette, straw, lush, clumps, blade_mm, blade_len_mm, upright):
    """Blades in clumps over a layer of dead straw and soil; painted at twice the size."""
    big = size * 2
    mm = metres * 1000.0 / big
    s = Strands(big)
    # Dead straw and loose blades lying flat.
    n_straw = int(1.6 * big * big / (blade_len_mm[1] / mm * blade_mm[0] / mm))
    sx, sy = _scatter(n_straw, big, seed + 1)
    n = sx.size
    r = [gn.rand(n, seed + 1, k) for k in range(2, 9)]
    s.add(sx, sy, 2 * np.pi * r[0], (0.6 + 0.8 * r[1]) * blade_len_mm[1] / mm,
          (0.6 + 0.5 * r[2]) * blade_mm[0] / mm, (r[3] - 0.5) * 0.4)
    straw_z = 4.0 * r[4]
    # Clumps: blades leaning out of a centre, mostly down the local lie of the sward.
    cx, cy = _scatter(clumps, big, seed + 2)
    per = 36
    nc = cx.size
    idx = np.repeat(np.arange(nc), per)
    b = idx.size
    q = [gn.rand(b, seed + 3, k) for k in range(8)]
    clump_h = 0.6 + 0.4 * gn.rand(nc, seed + 4, 0)
    lie = gn.upscale(gn.spectral(size, seed + 8, 2, 8), 2) * 2.0
    lie_c = gn.sample(lie, cx, cy)[idx]
    radius = 5.0 / mm * q[0]
    a0 = 2 * np.pi * q[1]
    bx = cx[idx] + radius * np.cos(a0)
    by = cy[idx] + radius * np.sin(a0)
    outward = np.where(q[4] < 0.5, a0, lie_c + (q[4] - 0.5) * 3.0)
    length = (0.45 + 0.55 * q[2]) * blade_len_mm[1] / mm * (1.0 - 0.5 * upright * q[3])
    s.add(bx, by, outward, length, (0.7 + 0.6 * q[5]) * blade_mm[1] / mm,
          (q[6] - 0.5) * 0.5)
    blade_z = clump_h[idx] * (10.0 + 30.0 * upright * q[3]) + 4.0 * q[7]
    z = np.concatenate([straw_z, blade_z])
    s.draw(z)

    top, t, w = s.top, s.along, s.across
    is_blade = top >= n
    hue = gn.rand(n + b, seed + 5, 0)
    tone = gn.rand(n + b, seed + 5, 1)
    safe = np.maximum(top, 0)
    green = _palette_pick(palette, hue)[safe]
    dead = _palette_pick(straw, hue)[safe]
    patch = gn.upscale(gn.spectral(size, seed + 6, 3, 16), 2)
    fresh = np.clip(lush + 0.25 * patch, 0.0, 1.0)
    colour = np.where(is_blade[..., None], dead + (green - dead) * fresh[..., None], dead)
    tip_light = 1.0 + 0.25 * t ** 2
    mid_rib = 1.0 - 0.12 * np.exp(-(w * 3.0) ** 2)
    colour = colour * ((0.75 + 0.5 * tone[safe]) * tip_light * mid_rib)[..., None]
    soil = gn.from_srgb((58, 48, 36))
    colour = np.where((top >= 0)[..., None], colour, soil)

    zf = z[safe]
    rise = np.where(is_blade, zf * np.sin(np.pi / 2 * np.minimum(t * 1.3, 1.0)), zf)
    height = np.where(top >= 0, 1.0 + rise + 0.5 * (1 - w * w), 0.0).astype(np.float32)
    height = height + 0.4 * gn.upscale(gn.spectral(size, seed + 7, 16, 256), 2)
    # Light reaches the floor of a sward less: darken by depth below the local top.
    shade = _cavity(height, 6.0, 25.0, 0.55)
    colour = colour * shade[..., None]
    return gn.downscale(colour, 2).astype(np.float32), gn.downscale(height, 2).astype(np.float32)


GRASS_GREENS = [(94, 121, 58), (82, 111, 52), (109, 132, 65), (74, 102, 49), (119, 138, 71),
                (100, 127, 63), (88, 115, 59)]
GRASS_STRAW = [(108, 102, 64), (94, 88, 54), (122, 112, 74), (86, 80, 52)]
DRY_STRAW = [(176, 152, 104), (160, 136, 92), (190, 168, 120), (148, 126, 86), (170, 150, 112),
             (132, 112, 78)]
DRY_GREENS = [(150, 142, 86), (136, 128, 80), (160, 148, 96)]


def grass(size: int, metres: float):
    """Meadow grass: clumps of green blades over a little straw and soil."""
    return _grass(size, metres, 100, GRASS_GREENS, GRASS_STRAW, 0.85, 2400, (2.5, 5.0),
                  (30.0, 80.0), 1.0)


def dry_grass(size: int, metres: float):
    """Late-summer grass: thin straw-coloured blades, many lying flat, a few still green."""
    return _grass(size, metres, 200, DRY_GREENS, DRY_STRAW, 0.2, 1000, (1.5, 2.5),
                  (40.0, 90.0), 0.4)


LEAVES = [(106, 77, 52), (127, 93, 61), (89, 65, 44), (141, 107, 70), (115, 98, 68),
          (72, 55, 41), (119, 87, 60), (98, 82, 59)]
NEEDLES = [(134, 96, 60), (112, 80, 50), (150, 112, 72), (96, 70, 46)]
TWIGS = [(92, 78, 64), (76, 64, 54), (110, 94, 78)]
MOSS = [(82, 94, 44), (98, 108, 52), (70, 82, 40), (90, 96, 50)]


def forest_floor(size: int, metres: float):
    """Mixed forest litter: fallen leaves, pine needles and twigs over dark soil and moss."""
    big = size * 2
    mm = metres * 1000.0 / big
    seed = 300
    s = Strands(big)
    kinds = []
    # Needles: fine, many, lying every way.
    nx_, ny_ = _scatter(int(0.35 * big * big / (50 / mm * 1.6 / mm)), big, seed + 1)
    n1 = nx_.size
    r = [gn.rand(n1, seed + 1, k) for k in range(2, 6)]
    s.add(nx_, ny_, 2 * np.pi * r[0], (35 + 35 * r[1]) / mm, (1.4 + 0.6 * r[2]) / mm,
          (r[3] - 0.5) * 0.15, tip=0.5)
    kinds.append(np.zeros(n1))
    # Leaves.
    lx, ly = _scatter(int(0.9 * big * big / (45 / mm * 22 / mm)), big, seed + 2)
    n2 = lx.size
    r = [gn.rand(n2, seed + 2, k) for k in range(2, 7)]
    length = (28 + 40 * r[1] ** 1.5) / mm
    s.add(lx, ly, 2 * np.pi * r[0], length, length * (0.45 + 0.25 * r[2]), (r[3] - 0.5) * 0.2,
          leaf=True)
    kinds.append(np.ones(n2))
    # Twigs, few and long.
    tx, ty = _scatter(int(big * big / (150 / mm) ** 2), big, seed + 3)
    n3 = tx.size
    r = [gn.rand(n3, seed + 3, k) for k in range(2, 6)]
    s.add(tx, ty, 2 * np.pi * r[0], (60 + 140 * r[1]) / mm, (2.5 + 3.5 * r[2]) / mm,
          (r[3] - 0.5) * 0.25, tip=0.6)
    kinds.append(np.full(n3, 2))
    kind = np.concatenate(kinds)
    total = kind.size
    z = 1.0 + 6.0 * gn.rand(total, seed + 4, 0) + np.where(kind == 2, 3.0, 0.0)
    s.draw(z)

    top, t, w = s.top, s.along, s.across
    safe = np.maximum(top, 0)
    k = kind[safe]
    pick = gn.rand(total, seed + 5, 0)
    tone = 0.75 + 0.5 * gn.rand(total, seed + 5, 1)
    colour = np.select([k[..., None] == 0, k[..., None] == 1],
                       [_palette_pick(NEEDLES, pick)[safe], _palette_pick(LEAVES, pick)[safe]],
                       _palette_pick(TWIGS, pick)[safe])
    decay = gn.upscale(gn.spectral(size, seed + 6, 24, 256), 2)
    veins = np.abs(np.sin((t * 7.0 - np.abs(w) * 1.2) * np.pi))
    leafy = k == 1
    rib = np.where(leafy, 1.0 + 0.18 * np.exp(-(w * 10.0) ** 2) - 0.05 * (veins < 0.15), 1.0)
    colour = colour * (tone[safe] * rib * (1.0 + 0.18 * decay))[..., None]
    zf = z[safe]
    shape = np.where(leafy, 0.8 * w * w - 0.3 * np.exp(-(w * 10.0) ** 2),
                     np.where(k == 2, 2.0 * np.sqrt(np.clip(1 - w * w, 0, 1)), 0.5 * (1 - w * w)))
    h_strand = np.where(top >= 0, zf + shape, -1.0)

    soil_h = 0.8 * gn.upscale(gn.spectral(size, seed + 7, 8, 256), 2)
    soil = gn.from_srgb((50, 40, 30)) * (1.0 + 0.15 * gn.upscale(
        gn.spectral(size, seed + 8, 32, 512, 0.3), 2))[..., None]
    patch = gn.upscale(gn.spectral(size, seed + 9, 4, 24, 1.2), 2)
    bumps = gn.upscale(gn.spectral(size, seed + 10, 64, 512, 0.4), 2)
    mottle = gn.upscale(gn.spectral(size, seed + 11, 16, 128), 2)
    cover = gn.smoothstep(0.7, 1.5, patch + 0.25 * mottle)
    moss_h = np.where(cover > 0, 1.0 + 4.0 * cover + 1.0 * bumps, -9)
    moss_c = _palette_pick(MOSS, np.clip(0.5 + 0.35 * mottle, 0, 0.999)) * (
        0.8 + 0.25 * bumps)[..., None]
    moss_c = soil + (moss_c - soil) * np.clip(cover * 2.5, 0, 1)[..., None]
    ground_h = np.maximum(soil_h, moss_h)
    ground_c = np.where((moss_h > soil_h)[..., None], moss_c, soil)
    strand_on_top = h_strand > ground_h
    colour = np.where(strand_on_top[..., None], colour, ground_c)
    height = np.where(strand_on_top, h_strand, ground_h).astype(np.float32)
    colour = colour * _cavity(height, 5.0, 6.0, 0.45)[..., None]
    return gn.downscale(colour, 2).astype(np.float32), gn.downscale(height, 2).astype(np.float32)


SOIL = [(104, 80, 58), (114, 90, 66), (94, 72, 52), (122, 98, 72)]
PEBBLES = [(128, 120, 108), (112, 102, 90), (146, 134, 118), (100, 92, 84), (136, 118, 96)]


def dirt(size: int, metres: float):
    """Bare soil: crumbs and clods in three sizes, damp patches and a few small stones."""
    seed = 400
    wx = gn.spectral(size, seed + 1, 8, 64)
    wy = gn.spectral(size, seed + 2, 8, 64)
    swell = gn.spectral(size, seed + 3, 3, 24, 1.3)
    height = 5.0 * swell + 0.8 * gn.spectral(size, seed + 4, 32, 512, 0.6)
    damp = gn.spectral(size, seed + 5, 3, 16, 1.0)
    tint = gn.spectral(size, seed + 6, 8, 64)
    colour = _palette_pick(SOIL, np.clip(0.5 + 0.3 * tint, 0, 0.999))
    # Crumbs and clods, each layer lying on the one below.
    for k, (cells, radius, lift) in enumerate([(160, (0.5, 0.9), 1.2), (90, (0.45, 0.85), 2.5),
                                               (44, (0.4, 0.8), 4.5)]):
        cell_px = size / cells
        clod, ident, q = gn.scatter_stones(size, cells, seed + 10 + k, radius=radius,
                                           aspect=(1.0, 1.5), angular=(0.2, 0.7),
                                           lift=(0.6, 1.0), dome=0.8,
                                           presence=np.clip(0.7 + 0.3 * gn.at_cells(
                                               swell, cells), 0, 1),
                                           warp_xy=(wx * 0.15 * cell_px, wy * 0.15 * cell_px))
        h = 5.0 * swell + lift * clod + 0.5 * lift * gn.spectral(size, seed + 20 + k, 64, 512)
        on = (clod > 0) & (h > height)
        shade = 0.9 + 0.14 * gn.rand(cells * cells, seed + 30 + k, 0)[np.maximum(ident, 0)]
        colour = np.where(on[..., None], colour * shade[..., None], colour)
        height = np.where(on, h, height)
    # A few small stones.
    stones, ident, q = gn.scatter_stones(size, 40, seed + 40, radius=(0.1, 0.4),
                                         aspect=(1.0, 1.35), angular=(0.3, 1.0),
                                         lift=(0.5, 1.0), dome=0.5, presence=0.22,
                                         warp_xy=(wx * 0.8, wy * 0.8))
    sh = 5.0 * swell + 1.0 + 6.0 * stones
    on = (stones > 0.2) & (sh > height)
    pebble = _palette_pick(PEBBLES, gn.rand(40 * 40, seed + 41, 0))[np.maximum(ident, 0)]
    colour = np.where(on[..., None], pebble * (1 - 0.2 * gn.smoothstep(0.6, 1.0, q))[..., None],
                      colour)
    height = np.where(on, sh, height)
    colour = colour * (1.0 - 0.22 * gn.smoothstep(-0.2, 1.2, damp))[..., None]
    colour = colour * (1.0 + 0.1 * gn.spectral(size, seed + 7, 200, 512, 0.0))[..., None]
    colour = colour * _cavity(height, 4.0, 4.0, 0.35)[..., None]
    return colour.astype(np.float32), height.astype(np.float32)


def _stone_layer(size, cells, seed, cell_mm, radius, presence, angular, palette, warp_xy):
    h, ident, q = gn.scatter_stones(size, cells, seed, radius=radius, aspect=(1.0, 1.7),
                                    angular=angular, lift=(0.25, 0.4), dome=0.55,
                                    presence=presence, warp_xy=warp_xy)
    n = cells * cells
    tone = _palette_pick(palette, gn.rand(n, seed, 20))
    shade = (0.75 + 0.5 * gn.rand(n, seed, 21))[:, None] * tone
    safe = np.maximum(ident, 0)
    return h * cell_mm * 2 * radius[1], ident, q, shade[safe]


GRAVEL_STONES = [(150, 146, 138), (128, 124, 118), (166, 158, 146), (112, 106, 100),
                 (150, 136, 120), (98, 96, 94), (178, 172, 162), (134, 120, 106),
                 (124, 126, 126), (146, 134, 124), (88, 84, 80), (158, 150, 140)]


def gravel(size: int, metres: float):
    """Loose gravel of mixed rounded and broken stones, coarser in patches, grit between."""
    mm = metres * 1000.0 / size
    wx = gn.spectral(size, 501, 16, 96)
    wy = gn.spectral(size, 502, 16, 96)
    grit = gn.spectral(size, 503, 64, 512, 0.5)
    rough = gn.spectral(size, 506, 96, 512, 0.6)
    patches = gn.spectral(size, 507, 3, 12)
    height = 1.5 + 0.6 * grit
    albedo = np.broadcast_to(gn.from_srgb((92, 86, 78)), (size, size, 3)).copy()
    albedo *= (0.85 + 0.15 * gn.spectral(size, 504, 128, 512, 0.3))[..., None]
    # cells, seed, radius (cells), presence, angularity, outline wobble (cells)
    layers = [(150, 511, (0.42, 0.72), 0.9, (0.0, 0.7), 0.06),
              (84, 512, (0.45, 0.8), 0.85, (0.0, 0.8), 0.07),
              (46, 513, (0.45, 0.85), None, (0.1, 0.9), 0.06)]
    speck = gn.spectral(size, 505, 200, 512, 0.0)
    for k, (cells, seed, radius, presence, angular, wobble) in enumerate(layers):
        cell_px = size / cells
        if presence is None:  # big stones gather in patches
            presence = np.clip(0.45 + 0.35 * gn.at_cells(patches, cells), 0.05, 0.95)
        w = (wx * wobble * cell_px, wy * wobble * cell_px)
        h, ident, q, colour = _stone_layer(size, cells, seed, cell_px * mm, radius, presence,
                                           angular, GRAVEL_STONES, w)
        h = h + 0.35 * k + 0.25 * rough * (h > 0)
        top = h > height
        rim = 1.0 - 0.25 * gn.smoothstep(0.6, 1.0, q)
        surface = colour * (rim * (0.9 + 0.1 * speck))[..., None]
        albedo = np.where(top[..., None], surface, albedo)
        height = np.where(top, h, height)
    albedo *= (1.0 + 0.06 * patches)[..., None]
    albedo *= _cavity(height, 3.0, 4.0, 0.35)[..., None]
    return albedo.astype(np.float32), height.astype(np.float32)


def _ripples(size: int, seed: int, wave: tuple, meander: float):
    """Wind ripples of whole cycles per tile along `wave`, crests bent by periodic noise: height
    0..1 with a gentle upwind slope and a steep lee."""
    x, y = gn.grid(size)
    bend = gn.spectral(size, seed, 1.5, 6, 1.0) * meander
    bend = bend + gn.spectral(size, seed + 1, 6, 16, 1.0) * meander * 0.12
    phase = (wave[0] * x + wave[1] * y) / size + bend
    frac = phase - np.floor(phase)
    rise = 0.7  # share of the wavelength on the upwind side
    profile = np.where(frac < rise, frac / rise, (1 - frac) / (1 - rise))
    return gn.smoothstep(0.0, 1.0, profile)


def sand(size: int, metres: float):
    """Dry sand with wind ripples, darker grains in the troughs and the odd shell or pebble."""
    seed = 600
    ripple = _ripples(size, seed, (7, 36), 0.55)
    strength = gn.smoothstep(-1.2, 0.8, gn.spectral(size, seed + 2, 2, 10))
    dunes = gn.spectral(size, seed + 3, 2, 16, 1.4)
    grain = gn.spectral(size, seed + 4, 256, 512, 0.0)
    height = 6.0 * ripple * (0.35 + 0.65 * strength) + 5.0 * dunes + 0.35 * grain
    base = gn.from_srgb((194, 170, 132))
    tint = gn.spectral(size, seed + 5, 3, 24)
    colour = base * (1.0 + 0.05 * tint)[..., None] + np.array([0.0, 0.004, 0.012]) * tint[..., None]
    # Heavier dark grains settle in the troughs; scattered light and dark grains everywhere.
    colour = colour * (1.0 - 0.1 * (1.0 - ripple) * strength)[..., None]
    dots = gn.pixel_noise(size, seed + 6)
    colour = colour * np.where(dots < 0.04, 0.7, np.where(dots > 0.97, 1.12, 1.0))[..., None]
    colour = colour * (1.0 + 0.05 * grain)[..., None]
    shells, ident, q = gn.scatter_stones(size, 24, seed + 7, radius=(0.04, 0.12),
                                         aspect=(1.0, 1.4), angular=(0.5, 1.0),
                                         lift=(0.6, 1.0), dome=0.5, presence=0.2,
                                         warp_xy=(gn.spectral(size, seed + 9, 16, 64) * 2,
                                                  gn.spectral(size, seed + 10, 16, 64) * 2))
    on = shells > 0.15
    bits = _palette_pick([(200, 190, 172), (132, 120, 104), (170, 150, 122), (112, 100, 88)],
                         gn.rand(24 * 24, seed + 8, 0))[np.maximum(ident, 0)]
    colour = np.where(on[..., None], bits, colour)
    height = height + 3.0 * shells
    return colour.astype(np.float32), height.astype(np.float32)


GRANITE = [(150, 142, 134), (140, 136, 130), (158, 146, 138), (134, 130, 124)]
LICHEN = [(164, 168, 146), (176, 174, 152), (150, 148, 126), (160, 136, 96), (84, 86, 78)]


def _facets(size: int, cells: int, seed: int, tilt: float, wx, wy):
    """Broken rock: each warped cell a plane of its own tilt, with the joints between them."""
    f1, f2, ident, (ou, ov) = gn.worley(size, cells, seed)
    gx = (gn.rand(cells * cells, seed, 10) - 0.5) * 2 * tilt
    gy = (gn.rand(cells * cells, seed, 11) - 0.5) * 2 * tilt
    lift = gn.rand(cells * cells, seed, 12)
    plane = lift[ident] + gx[ident] * ou + gy[ident] * ov
    plane = gn.warp(plane.astype(np.float32), wx, wy)
    edge = gn.warp(f2 - f1, wx, wy)
    return plane, edge


def rock(size: int, metres: float):
    """Bare granite: broken planes and joints at three scales, mineral grain and lichen."""
    seed = 700
    wx = gn.spectral(size, seed + 1, 3, 16) * 8.0
    wy = gn.spectral(size, seed + 2, 3, 16) * 8.0
    base = gn.spectral(size, seed + 3, 2, 32, 1.3)
    fine = gn.spectral(size, seed + 5, 64, 512, 0.6)
    mid = gn.spectral(size, seed + 4, 16, 128, 1.0)
    height = 30.0 * base + 5.0 * mid + 1.5 * fine
    crack_sum = np.zeros((size, size), np.float32)
    # Joints open and close along their length, and some fade out altogether.
    opening = gn.smoothstep(-0.8, 0.8, gn.spectral(size, seed + 9, 4, 32))
    # cells, plane rise and tilt, joint depth (mm) and width (cells), warp share
    for cells, rise, tilt, depth, width, bend in ((6, 40.0, 0.9, 25.0, 0.035, 1.0),
                                                  (15, 14.0, 1.0, 6.0, 0.03, 0.5),
                                                  (34, 4.0, 1.0, 2.0, 0.04, 0.3)):
        plane, edge = _facets(size, cells, seed + cells, tilt, wx * bend, wy * bend)
        crack = (1.0 - gn.smoothstep(0.0, width * (0.3 + 0.9 * opening), edge)) * (
            0.2 + 0.8 * opening)
        height = height + rise * plane - depth * crack
        crack_sum = np.maximum(crack_sum, crack * depth / 25.0)
    tone = gn.spectral(size, seed + 6, 2, 32)
    colour = _palette_pick(GRANITE, np.clip(0.5 + 0.3 * tone, 0, 0.999))
    grains = gn.pixel_noise(size, seed + 7)
    speck = gn.blur(grains - 0.5, 0.6) * 3.0
    colour = colour * (1.0 + 0.15 * speck + 0.05 * fine + 0.06 * mid)[..., None]
    colour = colour * np.where(grains < 0.03, 0.65, 1.0)[..., None]
    # Lichen: round crusts of a few kinds, gathering in patches.
    patch = gn.spectral(size, seed + 8, 3, 16)
    for cells, stream in ((40, 20), (90, 21)):
        spots, ident, q = gn.scatter_stones(size, cells, seed + stream, radius=(0.2, 0.7),
                                            aspect=(1.0, 1.3), angular=(0.0, 0.0),
                                            lift=(0.5, 1.0), dome=0.3,
                                            presence=np.clip(gn.at_cells(patch, cells) - 0.7,
                                                             0, 0.6),
                                            warp_xy=(wx * 0.3, wy * 0.3))
        kinds = _palette_pick(LICHEN, gn.rand(cells * cells, seed + stream, 30))
        kind = kinds[np.maximum(ident, 0)]
        mix = gn.smoothstep(0.0, 0.3, spots) * 0.6
        colour = colour + (kind - colour) * mix[..., None]
        height = height + 0.6 * (spots > 0)
    colour = colour * (1.0 - 0.3 * np.clip(crack_sum, 0, 1))[..., None]
    colour = colour * _cavity(height, 8.0, 20.0, 0.2)[..., None]
    return colour.astype(np.float32), height.astype(np.float32)


def snow(size: int, metres: float):
    """Settled snow: soft drifts, faint wind streaks and fine grain; bluer in the hollows."""
    seed = 800
    drifts = gn.spectral(size, seed + 1, 3, 16, 1.4)
    streaks = gn.spectral(size, seed + 2, 12, 64, 1.0, stretch=(3.0, 1.0))
    crust = gn.spectral(size, seed + 3, 32, 256, 0.8)
    grain = gn.spectral(size, seed + 4, 256, 512, 0.0)
    height = 8.0 * drifts + 2.0 * streaks + 0.4 * crust + 0.1 * grain
    base = np.array([0.78, 0.80, 0.84], np.float32)
    colour = np.broadcast_to(base, (size, size, 3)) * (1.0 + 0.02 * drifts + 0.02 * crust)[
        ..., None]
    sparkle = gn.pixel_noise(size, seed + 5)
    colour = colour * np.where(sparkle > 0.985, 1.06, 1.0)[..., None]
    colour = colour * (1.0 + 0.015 * grain)[..., None]
    # Hollows hold a little more blue.
    hollow = np.clip((gn.blur(height, 24.0) - height) / 8.0, 0, 1)
    colour = colour * (1.0 - hollow[..., None] * np.array([0.06, 0.04, 0.0], np.float32))
    return colour.astype(np.float32), height.astype(np.float32)
