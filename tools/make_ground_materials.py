#!/usr/bin/python3
"""Paints the starter ground materials of assets/grounds/ and their manifest grounds.json.

Eight tileable materials (grass, dry grass, forest floor, dirt, gravel, sand, rock, snow), each
1024 x 1024 pixels in three files:
  <id>_albedo.jpg  base colour, sRGB, JPEG quality 90; no lighting baked in beyond faint cavities;
  <id>_normal.jpg  tangent-space normal map, OpenGL convention: red +X to the right, green +Y
                   towards the top of the image, blue +Z out of the surface (linear, not sRGB).
                   JPEG quality 92 without chroma subsampling: one to three degrees of error on
                   average, at a third of the bytes of a PNG of this much detail;
  <id>_height.png  8-bit grey height for height blending: bright where stones, tufts and leaves
                   stand out, dark in the gaps, so a blend lets pebbles show through grass.
                   Lossless, since a blend sharpens small height differences into edges.
grounds.json lists them with display names (English and Finnish), tile size in metres, roughness
and the slope in degrees above which the material is projected from the side.

Every noise is periodic over the tile (spectral noise of whole cycles per tile, wrap-around
cellular noise and scattering, shapes redrawn across the edges), so the maps tile without a seam.
Heights are painted in millimetres; the normals follow from them, the tile size and a relief
factor per material, after a blur of one pixel that keeps them from shimmering once mipmapped.

`--preview DIR` also writes 3 x 3 tilings (albedo, and lit by the normal map) of each material and
contact sheets of all eight to DIR, for looking at them; nothing of that goes into assets/.

Needs Debian's python3-numpy and python3-pil. The output is deterministic: running the script
again leaves the committed files unchanged.
"""

import argparse
import json
import sys
from pathlib import Path

import numpy as np
from PIL import Image, ImageFile

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ground_noise as gn  # noqa: E402
import ground_painters as painters  # noqa: E402

# Optimised JPEG needs the whole file in one buffer; the default is too small for noisy maps.
ImageFile.MAXBLOCK = 1 << 25

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "assets" / "grounds"
SIZE = 1024

# id, English and Finnish names, painter, tile size (m), roughness, cliff angle (degrees), and how
# much of the painted relief the normal map shows (blades and leaves stand steeper than reads well).
# Materials that cover steep ground (rock, sand at its angle of repose) turn to the side projection
# earliest, as their stretch would show first.
MATERIALS = [
    ("grass", "Grass", "Ruoho", painters.grass, 2.0, 0.92, 45, 0.5),
    ("dry_grass", "Dry grass", "Kuiva ruoho", painters.dry_grass, 2.0, 0.90, 45, 0.5),
    ("forest_floor", "Forest floor", "Metsänpohja", painters.forest_floor, 2.5, 0.88, 45, 0.7),
    ("dirt", "Dirt", "Multa", painters.dirt, 2.0, 0.95, 40, 0.8),
    ("gravel", "Gravel", "Sora", painters.gravel, 1.5, 0.85, 40, 0.8),
    ("sand", "Sand", "Hiekka", painters.sand, 2.5, 0.90, 35, 1.0),
    ("rock", "Rock", "Kallio", painters.rock, 4.0, 0.78, 35, 0.7),
    ("snow", "Snow", "Lumi", painters.snow, 4.0, 0.65, 40, 1.0),
]


def file_names(name: str) -> tuple:
    return f"{name}_albedo.jpg", f"{name}_normal.jpg", f"{name}_height.png"


def save_maps(name: str, albedo: np.ndarray, height: np.ndarray, metres: float,
              relief: float) -> None:
    """Writes the three maps; height is in millimetres, relief scales the normal map's slopes."""
    # Detail finer than two pixels only shimmers once mipmapped, and costs the most bytes.
    height = gn.blur(height, 1.0)
    pixel_mm = metres * 1000.0 / SIZE
    normals = gn.normal_map(height / pixel_mm, relief)
    # Blends should follow stones and tufts, not swells a tile wide that would repeat with it.
    local = height - 0.8 * gn.blur(height, 24.0)
    lo, hi = np.percentile(local, [0.05, 99.95])
    grey = np.clip((local - lo) / (hi - lo), 0.0, 1.0)
    files = file_names(name)
    # Nothing on the ground is darker than charcoal or brighter than fresh snow.
    albedo = np.clip(albedo, 0.012, 0.9)
    Image.fromarray(gn.to_srgb_bytes(albedo)).save(
        OUT / files[0], format="JPEG", quality=90, subsampling="4:2:0", optimize=True)
    # Full chroma keeps the two slope channels apart; the error stays near two degrees.
    Image.fromarray(normals).save(OUT / files[1], format="JPEG", quality=92,
                                  subsampling="4:4:4", optimize=True)
    Image.fromarray(np.round(grey * 255).astype(np.uint8)).save(
        OUT / files[2], format="PNG", optimize=True)


def lit(albedo_srgb: np.ndarray, normals: np.ndarray) -> np.ndarray:
    """Albedo lit by a sun from the upper left, to judge the normal map by eye."""
    n = normals.astype(np.float32) / 127.5 - 1.0
    sun = np.array([-0.5, 0.5, 0.7071], np.float32)
    diffuse = np.clip(n @ sun, 0.0, 1.0)
    linear = gn.from_srgb(albedo_srgb)
    # Scaled so that flat ground keeps its albedo.
    return gn.to_srgb_bytes(linear * (0.3 + 0.7 * diffuse[..., None] / sun[2]))


def write_previews(folder: Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    sheet_lit = Image.new("RGB", (4 * 512, 2 * 512))
    sheet_maps = Image.new("RGB", (8 * 256, 4 * 256))
    for k, (name, *_rest) in enumerate(MATERIALS):
        files = file_names(name)
        albedo = np.asarray(Image.open(OUT / files[0]).convert("RGB"))
        normals = np.asarray(Image.open(OUT / files[1]).convert("RGB"))
        height = Image.open(OUT / files[2]).convert("RGB")
        shaded = Image.fromarray(lit(albedo, normals))
        for tag, image in (("albedo", Image.fromarray(albedo)), ("lit", shaded)):
            tiled = Image.new("RGB", (3 * SIZE, 3 * SIZE))
            for i in range(3):
                for j in range(3):
                    tiled.paste(image, (i * SIZE, j * SIZE))
            tiled.resize((1536, 1536), Image.LANCZOS).save(folder / f"{name}_3x3_{tag}.png")
            # The corner where four copies meet, at full resolution.
            tiled.crop((SIZE - 384, SIZE - 384, SIZE + 384, SIZE + 384)).save(
                folder / f"{name}_seam_{tag}.png")
        sheet_lit.paste(shaded.resize((512, 512), Image.LANCZOS), ((k % 4) * 512, (k // 4) * 512))
        for row, image in enumerate((Image.fromarray(albedo), Image.fromarray(normals), height,
                                     shaded)):
            sheet_maps.paste(image.resize((256, 256), Image.LANCZOS), (k * 256, row * 256))
    sheet_lit.save(folder / "contact_lit.png")
    sheet_maps.save(folder / "contact_maps.png")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", type=Path, help="also write preview images to this folder")
    parser.add_argument("--only", nargs="*", help="paint only these materials (for trying out)")
    args = parser.parse_args()
    OUT.mkdir(parents=True, exist_ok=True)
    manifest = []
    for ident, english, finnish, painter, metres, roughness, cliff, relief in MATERIALS:
        files = file_names(ident)
        if not args.only or ident in args.only:
            albedo, height = painter(SIZE, metres)
            save_maps(ident, albedo, height, metres, relief)
            print(f"wrote {ident}: mean linear albedo {albedo.mean():.3f}")
        manifest.append({
            "id": ident,
            "name": english,
            "fi": finnish,
            "albedo": files[0],
            "normal": files[1],
            "height": files[2],
            "tileSizeMetres": metres,
            "roughness": roughness,
            "cliffAngleDegrees": cliff,
        })
    text = json.dumps({"source": "made for Ridgemere by tools/make_ground_materials.py",
                       "materials": manifest}, indent=2, ensure_ascii=False) + "\n"
    (OUT / "grounds.json").write_text(text, encoding="utf-8")
    if args.preview:
        write_previews(args.preview)
        print(f"wrote previews to {args.preview}")


if __name__ == "__main__":
    main()
