"""Tileable noise, scattering and drawing helpers for tools/make_ground_materials.py.

Everything here is periodic over a square tile, so the images built from it tile without a seam,
and random numbers come from an integer hash of (index, stream, seed) rather than a generator
whose sequence could change between library versions. Needs Debian's python3-numpy and python3-pil.
"""

import numpy as np
from PIL import Image, ImageDraw


def _mix(x: np.ndarray) -> np.ndarray:
    x = x ^ (x >> np.uint32(16))
    x = x * np.uint32(0x7FEB352D)
    x = x ^ (x >> np.uint32(15))
    x = x * np.uint32(0x846CA68B)
    return x ^ (x >> np.uint32(16))


def uniform(seed: int, *keys) -> np.ndarray:
    """Uniform floats in [0, 1), one per element of the broadcast keys (non-negative integers)."""
    h = _mix(np.array([seed & 0xFFFFFFFF], dtype=np.uint32))
    for key in keys:
        h = _mix(h ^ np.asarray(key, dtype=np.int64).astype(np.uint32))
    return (h >> np.uint32(8)).astype(np.float64) / float(1 << 24)


def rand(n: int, seed: int, stream: int) -> np.ndarray:
    """n uniform floats: the stream-th random attribute of n objects."""
    return uniform(seed, np.arange(n), stream)


def pixel_noise(size: int, seed: int) -> np.ndarray:
    """Independent uniform [0, 1) per pixel."""
    yy, xx = np.mgrid[0:size, 0:size]
    return uniform(seed, yy, xx).reshape(size, size)


def grid(size: int):
    """Pixel-centre coordinates (x, y) in pixels."""
    axis = np.arange(size, dtype=np.float32) + 0.5
    return np.meshgrid(axis, axis)


def spectral(size: int, seed: int, f_lo: float, f_hi: float, slope: float = 1.0,
             stretch=(1.0, 1.0)) -> np.ndarray:
    """Periodic noise with unit deviation, frequencies f_lo..f_hi in cycles per tile.

    The amplitude falls as f^-slope inside the band with soft edges an octave wide; `stretch`
    scales the x and y frequencies for streaked, direction-dependent noise.
    """
    white = pixel_noise(size, seed) - 0.5
    spectrum = np.fft.rfft2(white)
    fy = np.fft.fftfreq(size)[:, None] * size
    fx = np.fft.rfftfreq(size)[None, :] * size
    f = np.hypot(fx * stretch[0], fy * stretch[1])
    f[0, 0] = 1.0
    lf = np.log2(f)
    window = np.clip(lf - np.log2(f_lo) + 1.0, 0.0, 1.0) * np.clip(np.log2(f_hi) + 1.0 - lf, 0, 1)
    amplitude = f ** -slope * window
    amplitude[0, 0] = 0.0
    out = np.fft.irfft2(spectrum * amplitude, s=(size, size))
    return (out / (out.std() + 1e-12)).astype(np.float32)


def sample(field: np.ndarray, x: np.ndarray, y: np.ndarray) -> np.ndarray:
    """Bilinear sample of a periodic field at pixel coordinates (pixel centres at +0.5)."""
    h, w = field.shape
    fx = x - 0.5
    fy = y - 0.5
    x0 = np.floor(fx)
    y0 = np.floor(fy)
    tx = (fx - x0).astype(np.float32)
    ty = (fy - y0).astype(np.float32)
    x0 = x0.astype(np.int64) % w
    y0 = y0.astype(np.int64) % h
    x1 = (x0 + 1) % w
    y1 = (y0 + 1) % h
    top = field[y0, x0] * (1 - tx) + field[y0, x1] * tx
    bottom = field[y1, x0] * (1 - tx) + field[y1, x1] * tx
    return top * (1 - ty) + bottom * ty


def warp(field: np.ndarray, dx: np.ndarray, dy: np.ndarray) -> np.ndarray:
    x, y = grid(field.shape[0])
    return sample(field, x + dx, y + dy)


def upscale(field: np.ndarray, factor: int) -> np.ndarray:
    """Periodic bilinear enlargement."""
    size = field.shape[0] * factor
    x, y = grid(size)
    return sample(field, x / factor, y / factor)


def downscale(field: np.ndarray, factor: int) -> np.ndarray:
    """Box average over factor x factor blocks (last axes may carry channels)."""
    h, w = field.shape[:2]
    rest = field.shape[2:]
    return field.reshape(h // factor, factor, w // factor, factor, *rest).mean(axis=(1, 3))


def blur(field: np.ndarray, radius: float) -> np.ndarray:
    """Periodic Gaussian blur with deviation `radius` pixels."""
    n = field.shape[0]
    fy = np.fft.fftfreq(n)[:, None]
    fx = np.fft.rfftfreq(n)[None, :]
    kernel = np.exp(-2.0 * (np.pi * radius) ** 2 * (fx * fx + fy * fy))
    return np.fft.irfft2(np.fft.rfft2(field) * kernel, s=field.shape).astype(np.float32)


def smoothstep(e0: float, e1: float, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def at_cells(field: np.ndarray, cells: int) -> np.ndarray:
    """A field sampled at the centres of a cells x cells grid."""
    step = field.shape[0] / cells
    centres = (np.arange(cells) + 0.5) * step
    x, y = np.meshgrid(centres, centres)
    return sample(field, x, y)


def worley(size: int, cells: int, seed: int, jitter: float = 1.0):
    """Periodic cellular noise: distances to the nearest and second feature point (in cells),
    the nearest point's cell index and the offset (u, v) from that point to the pixel."""
    x, y = grid(size)
    u = x * (cells / size)
    v = y * (cells / size)
    iu = np.floor(u).astype(np.int64)
    iv = np.floor(v).astype(np.int64)
    f1 = np.full(u.shape, 9.0, np.float32)
    f2 = np.full(u.shape, 9.0, np.float32)
    ident = np.zeros(u.shape, np.int64)
    off_u = np.zeros(u.shape, np.float32)
    off_v = np.zeros(u.shape, np.float32)
    ox = rand(cells * cells, seed, 0).reshape(cells, cells)
    oy = rand(cells * cells, seed, 1).reshape(cells, cells)
    for dv in (-1, 0, 1):
        for du in (-1, 0, 1):
            cu = iu + du
            cv = iv + dv
            wu = cu % cells
            wv = cv % cells
            px = cu + 0.5 + (ox[wv, wu] - 0.5) * jitter
            py = cv + 0.5 + (oy[wv, wu] - 0.5) * jitter
            d = np.hypot(u - px, v - py).astype(np.float32)
            nearer = d < f1
            f2 = np.where(nearer, f1, np.minimum(f2, d))
            ident = np.where(nearer, wv * cells + wu, ident)
            off_u = np.where(nearer, u - px, off_u)
            off_v = np.where(nearer, v - py, off_v)
            f1 = np.where(nearer, d, f1)
    return f1, f2, ident, (off_u, off_v)


def scatter_stones(size: int, cells: int, seed: int, radius=(0.45, 0.8), aspect=(1.0, 1.6),
                   angular=(0.0, 0.0), lift=(0.6, 1.0), dome: float = 0.6,
                   presence=1.0, warp_xy=None):
    """Periodic field of stones, one per cell of a cells x cells grid, piled by taking the highest.

    Radii are in cells (below 2, the reach of the 5 x 5 neighbourhood searched); each stone is an
    ellipse blended towards a random polygon by its angularity. Returns the height (0 between
    stones), the winning stone's id (-1 where none) and its normalised radius coordinate q.
    """
    n = cells * cells
    f32 = np.float32
    cx = rand(n, seed, 0).astype(f32)
    cy = rand(n, seed, 1).astype(f32)
    rad = (radius[0] + (radius[1] - radius[0]) * rand(n, seed, 2)).astype(f32)
    asp = (aspect[0] + (aspect[1] - aspect[0]) * rand(n, seed, 3)).astype(f32)
    rot = np.pi * rand(n, seed, 4)
    ang = (angular[0] + (angular[1] - angular[0]) * rand(n, seed, 5)).astype(f32)
    top = (lift[0] + (lift[1] - lift[0]) * rand(n, seed, 6)).astype(f32)
    # presence: a probability, or one per cell (cells x cells) for patchy scattering
    keep = rand(n, seed, 7) < np.reshape(np.broadcast_to(presence, (cells, cells)), n)
    top = np.where(keep, top, 0).astype(f32)
    # The ellipse axes folded into two rows of a matrix taking offsets to the unit circle.
    cos_r = np.cos(rot)
    sin_r = np.sin(rot)
    m00 = (cos_r / (rad * asp)).astype(f32)
    m01 = (sin_r / (rad * asp)).astype(f32)
    m10 = (-sin_r * asp / rad).astype(f32)
    m11 = (cos_r * asp / rad).astype(f32)
    facets = 7
    facet_angle = 2 * np.pi * (np.arange(facets)[None, :] + 0.7 * rand(n * facets, seed, 8)
                               .reshape(n, facets)) / facets
    facet_reach = 0.8 + 0.35 * rand(n * facets, seed, 9).reshape(n, facets)
    fcos = (np.cos(facet_angle) / facet_reach * 1.08).astype(f32)
    fsin = (np.sin(facet_angle) / facet_reach * 1.08).astype(f32)

    x, y = grid(size)
    if warp_xy is not None:
        x = x + warp_xy[0]
        y = y + warp_xy[1]
    u = (x * (cells / size)).astype(f32)
    v = (y * (cells / size)).astype(f32)
    iu = np.floor(u).astype(np.int64)
    iv = np.floor(v).astype(np.int64)
    best = np.zeros(u.shape, f32)
    ident = np.full(u.shape, -1, np.int64)
    best_q = np.ones(u.shape, f32)
    for dv in range(-2, 3):
        for du in range(-2, 3):
            cu = iu + du
            cv = iv + dv
            cell = (cv % cells) * cells + (cu % cells)
            ou = u - (cu + cx[cell])
            ov = v - (cv + cy[cell])
            pu = ou * m00[cell] + ov * m01[cell]
            pv = ou * m10[cell] + ov * m11[cell]
            q = np.sqrt(pu * pu + pv * pv)
            if angular[1] > 0:
                poly = np.zeros_like(q)
                for f in range(facets):
                    poly = np.maximum(poly, pu * fcos[cell, f] + pv * fsin[cell, f])
                k = ang[cell]
                q = q + (poly - q) * k
            h = top[cell] * np.power(np.clip(1 - q * q, 0, 1), dome)
            higher = h > best
            best = np.where(higher, h, best)
            ident = np.where(higher, cell, ident)
            best_q = np.where(higher, q, best_q)
    return best, ident, best_q


def draw_shapes(size: int, shapes: list) -> np.ndarray:
    """Fills polygons in order (later ones cover earlier ones) on a periodic canvas.

    shapes: point arrays of shape (k, 2) in pixels. Returns the index + 1 of the top shape per
    pixel, 0 where none. A shape crossing an edge is drawn again on the opposite side.
    """
    canvas = Image.new("I", (size, size), 0)
    draw = ImageDraw.Draw(canvas)
    for index, points in enumerate(shapes):
        lo = points.min(axis=0)
        hi = points.max(axis=0)
        xs = [0] + ([size] if lo[0] < 0 else []) + ([-size] if hi[0] >= size else [])
        ys = [0] + ([size] if lo[1] < 0 else []) + ([-size] if hi[1] >= size else [])
        for ox in xs:
            for oy in ys:
                shifted = points + (ox, oy)
                draw.polygon([tuple(p) for p in shifted.tolist()], fill=index + 1)
    return np.asarray(canvas, dtype=np.int64)


def wrap_delta(d: np.ndarray, size: int) -> np.ndarray:
    """Shortest periodic difference."""
    return (d + size / 2) % size - size / 2


def normal_map(height: np.ndarray, strength: float) -> np.ndarray:
    """Tangent-space normals, OpenGL convention (+Y towards the top of the image), as RGB bytes.

    `strength` is how many pixels one unit of height rises.
    """
    dx = (np.roll(height, -1, axis=1) - np.roll(height, 1, axis=1)) * 0.5 * strength
    d_down = (np.roll(height, -1, axis=0) - np.roll(height, 1, axis=0)) * 0.5 * strength
    # Rows run downwards, so the slope towards +Y is minus the slope down the rows.
    nx = -dx
    ny = d_down
    nz = np.ones_like(height)
    length = np.sqrt(nx * nx + ny * ny + nz * nz)
    n = np.stack([nx, ny, nz], axis=-1) / length[..., None]
    return np.clip(np.round((n * 0.5 + 0.5) * 255), 0, 255).astype(np.uint8)


def to_srgb_bytes(linear: np.ndarray) -> np.ndarray:
    c = np.clip(linear, 0.0, 1.0)
    s = np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(c, 1 / 2.4) - 0.055)
    return np.clip(np.round(s * 255), 0, 255).astype(np.uint8)


def from_srgb(values) -> np.ndarray:
    """Linear RGB of sRGB byte triples (for writing palettes as colour pickers show them)."""
    s = np.asarray(values, dtype=np.float32) / 255.0
    return np.where(s <= 0.04045, s / 12.92, ((s + 0.055) / 1.055) ** 2.4).astype(np.float32)
