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


forest_floor = gravel
dirt = gravel
sand = gravel
rock = gravel
snow = gravel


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

    def add(self, x, y, angle, length, width, bend, tip=0.15):
        self.parts.append([np.asarray(v, np.float64) * np.ones_like(x, np.float64)
                           for v in (x, y, angle, length, width, bend, tip)])

    def draw(self, order):
        x, y, angle, length, width, bend, tip = (np.concatenate(c) for c in zip(*self.parts))
        self.order = np.argsort(order, kind="stable")
        dx, dy = np.cos(angle), np.sin(angle)
        steps = np.linspace(0.0, 1.0, 6)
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
        half = 0.5 * width * (1 - (1 - tip) * t ** 1.5)
        return ((bx, by), (tx / norm, ty / norm)), half


def _scatter(count: int, size: float, seed: int):
    """Points jittered on a grid (even cover without clusters) in a periodic square."""
    cells = int(np.ceil(np.sqrt(count)))
    k = np.arange(cells * cells)
    x = (k % cells + gn.rand(k.size, seed, 0)) * size / cells
    y = (k // cells + gn.rand(k.size, seed, 1)) * size / cells
    return x, y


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
    straw_n = n
    is_blade = top >= straw_n
    hue = gn.rand(n + b, seed + 5, 0)
    tone = gn.rand(n + b, seed + 5, 1)
    safe = np.maximum(top, 0)
    green = _palette_pick(palette, hue)[safe]
    dead = _palette_pick(straw, hue)[safe]
    px, py = gn.grid(size)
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


GRASS_GREENS = [(92, 124, 50), (80, 114, 44), (108, 134, 56), (72, 104, 42), (118, 140, 62),
                (98, 130, 54), (86, 118, 52)]
GRASS_STRAW = [(108, 102, 64), (94, 88, 54), (122, 112, 74), (86, 80, 52)]
DRY_STRAW = [(176, 152, 104), (160, 136, 92), (190, 168, 120), (148, 126, 86), (170, 150, 112),
             (132, 112, 78)]
DRY_GREENS = [(150, 142, 86), (136, 128, 80), (160, 148, 96)]


def grass(size: int, metres: float):
    return _grass(size, metres, 100, GRASS_GREENS, GRASS_STRAW, 0.85, 2400, (2.5, 5.0),
                  (30.0, 80.0), 1.0)


def dry_grass(size: int, metres: float):
    return _grass(size, metres, 200, DRY_GREENS, DRY_STRAW, 0.2, 1000, (1.5, 2.5),
                  (40.0, 90.0), 0.4)
