#!/usr/bin/python3
"""Paints the five matcap images of assets/matcaps/: a lit sphere filling the square.

Each file name starts with four hex colours; they are assigned, darkest first, to four bands of
lighting on the sphere (the darkest also fills the corners outside it). The band limits are
quantiles of the lighting over the whole image, so each colour covers about a quarter of the
pixels, and neighbouring bands blend only in a narrow seam.

The PNGs are 8-bit RGB, not interlaced, with no gamma or colour-profile chunk: the editor reads
their pixels as sRGB as they are. Needs Debian's python3-pil; deterministic output.
"""

import math
from pathlib import Path

from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "assets" / "matcaps"

MATCAPS = [
    ("6D3B1C_895638_502A0D_844C31-512px-CK0wnw5p.png", 512),
    ("705B4B_312821_AF927B_44342C-512px-BtIUQnj5.png", 512),
    ("191514_6D5145_4E3324_3B564D-qc_xaTmE.png", 1024),
    ("8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png", 1024),
    ("8A6565_2E214D_D48A5F_ADA59C-BXMtZ2rJ.png", 1024),
]

# Key light from the upper left, slightly towards the viewer.
LIGHT = (-0.45, 0.55, 0.70)
SEAM = 0.012  # half-width of the blend between two bands, in lighting units


def colours_of(file_name: str) -> list:
    hexes = file_name.split("-")[0].split("_")
    colours = [tuple(int(h[i:i + 2], 16) for i in (0, 2, 4)) for h in hexes]
    return sorted(colours, key=lambda c: 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2])


def lighting(size: int) -> list:
    """Lighting per pixel in [0, 1]; -1 outside the sphere."""
    norm = math.sqrt(sum(c * c for c in LIGHT))
    lx, ly, lz = (c / norm for c in LIGHT)
    radius = size / 2
    values = []
    for row in range(size):
        y = (radius - (row + 0.5)) / radius
        for col in range(size):
            x = ((col + 0.5) - radius) / radius
            r2 = x * x + y * y
            if r2 > 1.0:
                values.append(-1.0)
                continue
            z = math.sqrt(1.0 - r2)
            diffuse = 0.5 * (x * lx + y * ly + z * lz) + 0.5  # wrapped, so the back still shades
            rim = (1.0 - z) ** 3
            values.append(max(0.0, min(1.0, 0.85 * diffuse + 0.15 * z - 0.25 * rim)))
    return values


def smoothstep(edge0: float, edge1: float, x: float) -> float:
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def paint(file_name: str, size: int) -> Image.Image:
    colours = colours_of(file_name)
    values = lighting(size)
    ordered = sorted(values)
    limits = [ordered[len(ordered) * k // 4] for k in (1, 2, 3)]
    pixels = bytearray()
    for v in values:
        colour = colours[0]
        if v >= 0:
            for k, limit in enumerate(limits):
                t = smoothstep(limit - SEAM, limit + SEAM, v)
                colour = tuple(a + (b - a) * t for a, b in zip(colour, colours[k + 1]))
        pixels += bytes(int(round(c)) for c in colour)
    return Image.frombytes("RGB", (size, size), bytes(pixels))


def main() -> None:
    for file_name, size in MATCAPS:
        paint(file_name, size).save(OUT / file_name, format="PNG", optimize=True)
        print(f"wrote {OUT / file_name}")


if __name__ == "__main__":
    main()
