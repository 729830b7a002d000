#!/usr/bin/python3
"""Draws Ridgemere's application icon (a mountain mark) and writes host/icons/.

Outputs: 32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.ico (16, 32, 128 and 256 px at
32 bits per pixel) and icon.icns. Run from anywhere; needs Debian's python3-pil. The output is
deterministic, so running it again leaves the committed files unchanged.
"""

import io
import struct
from pathlib import Path

from PIL import Image, ImageDraw

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "host" / "icons"

SKY_TOP = (74, 128, 160)
SKY_BOTTOM = (27, 48, 68)
SUN = (242, 193, 78)
FAR_RIDGE = (96, 124, 142)
NEAR_RIDGE = (122, 99, 89)
NEAR_SHADE = (92, 72, 64)
SNOW = (244, 241, 234)


def draw_mark(size: int) -> Image.Image:
    """The mark at `size` px, drawn 8 times larger and reduced so small sizes stay smooth."""
    scale = 8 if size <= 256 else 2
    n = size * scale

    def p(x, y):
        return (x * n, y * n)

    art = Image.new("RGBA", (n, n))
    sky = Image.linear_gradient("L").resize((n, n))
    art.paste(Image.composite(Image.new("RGBA", (n, n), SKY_BOTTOM + (255,)),
                              Image.new("RGBA", (n, n), SKY_TOP + (255,)), sky))
    d = ImageDraw.Draw(art)

    d.ellipse([p(0.62, 0.16), p(0.84, 0.38)], fill=SUN)
    d.polygon([p(0.0, 0.80), p(0.22, 0.52), p(0.34, 0.62), p(0.58, 0.40), p(1.0, 0.86),
               p(1.0, 1.0), p(0.0, 1.0)], fill=FAR_RIDGE)
    # The near peak, with its right flank in shade so the mark reads as a solid.
    peak = (0.42, 0.22)
    d.polygon([p(-0.06, 1.0), p(*peak), p(0.90, 1.0)], fill=NEAR_RIDGE)
    d.polygon([p(*peak), p(0.90, 1.0), p(0.50, 1.0), p(0.47, 0.62)], fill=NEAR_SHADE)
    d.polygon([p(*peak), p(0.555, 0.42), p(0.50, 0.39), p(0.45, 0.46), p(0.40, 0.40),
               p(0.34, 0.44), p(0.312, 0.42)], fill=SNOW)

    # Rounded square outline; everything outside it is transparent.
    mask = Image.new("L", (n, n), 0)
    margin = 0.04 * n
    ImageDraw.Draw(mask).rounded_rectangle([margin, margin, n - margin, n - margin],
                                           radius=0.2 * n, fill=255)
    art.putalpha(mask)
    return art.resize((size, size), Image.LANCZOS)


def png_bytes(image: Image.Image) -> bytes:
    buffer = io.BytesIO()
    image.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def dib_bytes(image: Image.Image) -> bytes:
    """A 32 bpp icon bitmap: header with doubled height, bottom-up BGRA rows, empty AND mask."""
    w, h = image.size
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    pixels = image.tobytes("raw", "BGRA")
    for y in reversed(range(h)):
        rows.append(pixels[y * w * 4:(y + 1) * w * 4])
    mask_stride = ((w + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_stride * h)


def write_ico(path: Path, images: list) -> None:
    """ICO with bitmap entries below 256 px (read by every loader) and PNG at 256 px."""
    entries = [png_bytes(im) if im.size[0] >= 256 else dib_bytes(im) for im in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for im, data in zip(images, entries):
        w = im.size[0]
        out += struct.pack("<BBBBHHII", w % 256, w % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    path.write_bytes(out + b"".join(entries))


def write_icns(path: Path, images: dict) -> None:
    # PNG-compressed entry types by pixel size.
    types = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b""
    for size, im in sorted(images.items()):
        data = png_bytes(im)
        body += types[size] + struct.pack(">I", len(data) + 8) + data
    path.write_bytes(b"icns" + struct.pack(">I", len(body) + 8) + body)


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    marks = {size: draw_mark(size) for size in (16, 32, 64, 128, 256, 512)}
    (OUT / "32x32.png").write_bytes(png_bytes(marks[32]))
    (OUT / "128x128.png").write_bytes(png_bytes(marks[128]))
    (OUT / "128x128@2x.png").write_bytes(png_bytes(marks[256]))
    write_ico(OUT / "icon.ico", [marks[s] for s in (16, 32, 128, 256)])
    write_icns(OUT / "icon.icns", marks)
    print(f"wrote icons to {OUT}")


if __name__ == "__main__":
    main()
