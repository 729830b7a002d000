#!/usr/bin/env python3
"""Writes the small glTF files that the import tests read into ../data.

Run it again after changing it; the files it writes are committed. Every file is built from
plain bytes here (no glTF library), so each one holds exactly what its test expects.
"""

import base64
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

FLOAT, UBYTE, BYTE, USHORT, SHORT, UINT = 5126, 5121, 5120, 5123, 5122, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


class Gltf:
    """A glTF document with one growing binary buffer."""

    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "ridgemere test files"}}
        self.bin = bytearray()

    def add(self, key, obj):
        self.doc.setdefault(key, []).append(obj)
        return len(self.doc[key]) - 1

    def view(self, data, target=None, stride=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if stride:
            view["byteStride"] = stride
        if target:
            view["target"] = target
        self.bin += data
        return self.add("bufferViews", view)

    def accessor(self, fmt, values, component, kind, target=None, normalized=False, minmax=False):
        data = struct.pack("<" + fmt * len(values), *values)
        per = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}[kind]
        acc = {"bufferView": self.view(data, target), "componentType": component,
               "count": len(values) // per, "type": kind}
        if normalized:
            acc["normalized"] = True
        if minmax:
            acc["min"] = [min(values[i::per]) for i in range(per)]
            acc["max"] = [max(values[i::per]) for i in range(per)]
        return self.add("accessors", acc)

    def floats(self, values, kind, minmax=False):
        return self.accessor("f", values, FLOAT, kind, ARRAY_BUFFER, minmax=minmax)

    def indices16(self, values):
        return self.accessor("H", values, USHORT, "SCALAR", ELEMENT_ARRAY_BUFFER)

    def finish_buffer(self, uri=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        buffer = {"byteLength": len(self.bin)}
        if uri is not None:
            buffer["uri"] = uri
        self.doc["buffers"] = [buffer]

    def embed(self):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.finish_buffer("data:application/octet-stream;base64," +
                           base64.b64encode(bytes(self.bin)).decode("ascii"))


def write(path, data):
    path = os.path.join(DATA, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_json(path, doc):
    write(path, json.dumps(doc, indent=2).encode("utf-8"))


def png(width, height, rgba_rows):
    """An 8-bit RGBA PNG from rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(bytes(px) for px in row) for row in rgba_rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def quad(g, uv=True):
    """Positions, normals and (optionally) texture coordinates of a unit quad, with indices."""
    pos = g.floats([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], "VEC3", minmax=True)
    nrm = g.floats([0, 0, 1] * 4, "VEC3")
    attributes = {"POSITION": pos, "NORMAL": nrm}
    if uv:
        attributes["TEXCOORD_0"] = g.floats([0, 1, 1, 1, 1, 0, 0, 0], "VEC2")
    return attributes, g.indices16([0, 1, 2, 0, 2, 3])


def terrain():
    """Shaped as the editor's export: a flat grid in the XY plane with height along +Z, one
    unlit white material, an embedded buffer, turned to lie flat by its node's rotation."""
    g = Gltf()
    cells, size = 4, 8.0
    pos, nrm, uv = [], [], []
    for row in range(cells + 1):
        for col in range(cells + 1):
            pos += [-size / 2 + size * col / cells, size / 2 - size * row / cells, 0.0]
            nrm += [0.0, 0.0, 1.0]
            uv += [col / cells, 1 - row / cells]
    idx = []
    for row in range(cells):
        for col in range(cells):
            a = row * (cells + 1) + col
            b, c, d = a + cells + 1, a + cells + 2, a + 1
            idx += [a, b, d, b, c, d]
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["scene"] = 0
    g.doc["nodes"] = [{"mesh": 0, "rotation": [-0.7071068, 0, 0, 0.7071068]}]
    attrs = {"POSITION": g.floats(pos, "VEC3", True), "NORMAL": g.floats(nrm, "VEC3", True),
             "TEXCOORD_0": g.floats(uv, "VEC2", True)}
    indices = g.indices16(idx)
    g.embed()
    g.doc["materials"] = [{"pbrMetallicRoughness": {"metallicFactor": 0, "roughnessFactor": 0.9},
                           "extensions": {"KHR_materials_unlit": {}}}]
    g.doc["meshes"] = [{"primitives": [{"mode": 4, "attributes": attrs, "indices": indices,
                                        "material": 0}]}]
    g.doc["extensionsUsed"] = ["KHR_materials_unlit"]
    write_json("terrain.gltf", g.doc)


def box_glb():
    """A cube in a binary container, its buffer in the container's BIN chunk."""
    g = Gltf()
    faces = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0))]
    pos, nrm, idx = [], [], []
    for n, u, v in faces:
        base = len(pos) // 3
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            pos += [0.5 * (n[i] + su * u[i] + sv * v[i]) for i in range(3)]
            nrm += list(n)
        idx += [base, base + 1, base + 2, base, base + 2, base + 3]
    attrs = {"POSITION": g.floats(pos, "VEC3", True), "NORMAL": g.floats(nrm, "VEC3")}
    indices = g.indices16(idx)
    g.finish_buffer()
    g.doc["scenes"] = [{"name": "Box scene", "nodes": [0]}]
    g.doc["nodes"] = [{"name": "Box", "mesh": 0, "translation": [1, 2, 3]}]
    g.doc["meshes"] = [{"name": "Cube", "primitives": [
        {"attributes": attrs, "indices": indices, "material": 0}]}]
    g.doc["materials"] = [{"name": "Red metal", "pbrMetallicRoughness": {
        "baseColorFactor": [0.8, 0.1, 0.1, 1.0], "metallicFactor": 0.7, "roughnessFactor": 0.3}}]
    text = json.dumps(g.doc).encode("utf-8")
    text += b" " * (-len(text) % 4)
    body = bytes(g.bin)
    glb = (struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(body)) +
           struct.pack("<II", len(text), 0x4E4F534A) + text +
           struct.pack("<II", len(body), 0x004E4942) + body)
    write("box.glb", glb)


def sibling_files():
    """A .gltf whose buffer and texture are files beside it; the image's name needs
    percent-encoding in its URI."""
    g = Gltf()
    attrs, indices = quad(g)
    g.finish_buffer("scene.bin")
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["nodes"] = [{"mesh": 0}]
    g.doc["meshes"] = [{"primitives": [{"attributes": attrs, "indices": indices, "material": 0}]}]
    g.doc["materials"] = [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]
    g.doc["textures"] = [{"sampler": 0, "source": 0}]
    g.doc["samplers"] = [{"magFilter": 9728, "minFilter": 9728, "wrapS": 33071, "wrapT": 33648}]
    g.doc["images"] = [{"uri": "checker%20map.png"}]
    write_json("sibling/scene.gltf", g.doc)
    write("sibling/scene.bin", bytes(g.bin))
    red, green, blue, white = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 128)
    write("sibling/checker map.png", png(2, 2, [[red, green], [blue, white]]))


def escaping_uri():
    """The sibling scene's buffer named through "..": the file exists, but outside the folder."""
    g = Gltf()
    attrs, indices = quad(g)
    g.finish_buffer("../sibling/scene.bin")
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["nodes"] = [{"mesh": 0}]
    g.doc["meshes"] = [{"primitives": [{"attributes": attrs, "indices": indices}]}]
    write_json("escape/scene.gltf", g.doc)


def sparse():
    """Eight positions with three replaced through a sparse accessor over a base view, and four
    zero positions (no buffer view) with two replaced."""
    g = Gltf()
    base = g.floats([float(i) for i in range(8 * 3)], "VEC3")
    g.doc["accessors"][base].update(min=[0, 1, 2], max=[700, 701, 702])
    g.doc["accessors"][base]["sparse"] = {
        "count": 3,
        "indices": {"bufferView": g.view(struct.pack("<3B", 1, 4, 7) + b"\0"),
                    "componentType": UBYTE},
        "values": {"bufferView": g.view(struct.pack("<9f", *[100, 101, 102, 400, 401, 402,
                                                             700, 701, 702]))}}
    # Positions with no buffer view at all: zeros with two replaced.
    zeros = g.add("accessors", {
        "componentType": FLOAT, "count": 4, "type": "VEC3", "min": [0, 0, 0], "max": [6, 6, 6],
        "sparse": {
            "count": 2,
            "indices": {"bufferView": g.view(struct.pack("<2H", 0, 3)), "componentType": USHORT},
            "values": {"bufferView": g.view(struct.pack("<6f", 5, 5, 5, 6, 6, 6))}}})
    g.embed()
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["nodes"] = [{"mesh": 0}]
    g.doc["meshes"] = [{"primitives": [{"attributes": {"POSITION": base}, "mode": 0},
                                       {"attributes": {"POSITION": zeros}, "mode": 0}]}]
    write_json("sparse.gltf", g.doc)


def quantized():
    """KHR_mesh_quantization: short positions (not normalised), normalised byte normals,
    normalised unsigned-short texture coordinates, unsigned-byte colours, strided views."""
    g = Gltf()
    # Interleaved: 3 shorts of position + 1 short of padding, stride 8.
    pos = struct.pack("<4h", -100, 0, 200, 0) + struct.pack("<4h", 300, -32768, 32767, 0) + \
        struct.pack("<4h", 0, 1, 2, 0)
    g.add("accessors", {"bufferView": g.view(pos, ARRAY_BUFFER, 8), "componentType": SHORT,
                        "count": 3, "type": "VEC3", "min": [-100, -32768, 2],
                        "max": [300, 1, 32767]})
    nrm = struct.pack("<12b", 127, 0, 0, 0, 0, -127, 0, 0, -128, 0, 0, 0)
    g.add("accessors", {"bufferView": g.view(nrm, ARRAY_BUFFER, 4), "componentType": BYTE,
                        "normalized": True, "count": 3, "type": "VEC3"})
    uv = struct.pack("<6H", 0, 65535, 32768, 0, 65535, 65535)
    g.add("accessors", {"bufferView": g.view(uv, ARRAY_BUFFER), "componentType": USHORT,
                        "normalized": True, "count": 3, "type": "VEC2"})
    col = struct.pack("<12B", 255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0)
    g.add("accessors", {"bufferView": g.view(col, ARRAY_BUFFER), "componentType": UBYTE,
                        "normalized": True, "count": 3, "type": "VEC4"})
    g.embed()
    g.doc["extensionsUsed"] = ["KHR_mesh_quantization"]
    g.doc["extensionsRequired"] = ["KHR_mesh_quantization"]
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["nodes"] = [{"mesh": 0, "scale": [0.01, 0.01, 0.01]}]
    g.doc["meshes"] = [{"primitives": [{"attributes": {
        "POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2, "COLOR_0": 3}}]}]
    write_json("quantized.gltf", g.doc)


def instancing():
    """One quad drawn three times through EXT_mesh_gpu_instancing."""
    g = Gltf()
    attrs, indices = quad(g, uv=False)
    t = g.floats([0, 0, 0, 10, 0, 0, 0, 0, -5], "VEC3")
    r = g.floats([0, 0, 0, 1, 0, 0.7071068, 0, 0.7071068, 0, 0, 0, 1], "VEC4")
    s = g.floats([1, 1, 1, 1, 1, 1, 2, 2, 2], "VEC3")
    g.embed()
    g.doc["extensionsUsed"] = ["EXT_mesh_gpu_instancing"]
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["nodes"] = [{"mesh": 0, "extensions": {"EXT_mesh_gpu_instancing": {
        "attributes": {"TRANSLATION": t, "ROTATION": r, "SCALE": s}}}}]
    g.doc["meshes"] = [{"primitives": [{"attributes": attrs, "indices": indices}]}]
    write_json("instancing.gltf", g.doc)


def texture_transform():
    """A base colour texture with KHR_texture_transform choosing texture coordinate set 1, and a
    normal texture with a scale and an occlusion texture with a strength."""
    g = Gltf()
    attrs, indices = quad(g)
    attrs["TEXCOORD_1"] = g.floats([0, 0, 2, 0, 2, 2, 0, 2], "VEC2")
    image = g.view(png(1, 1, [[(10, 20, 30, 255)]]))
    g.embed()
    g.doc["extensionsUsed"] = ["KHR_texture_transform", "KHR_materials_emissive_strength"]
    g.doc["scenes"] = [{"nodes": [0]}]
    g.doc["nodes"] = [{"mesh": 0}]
    g.doc["meshes"] = [{"primitives": [{"attributes": attrs, "indices": indices, "material": 0}]}]
    g.doc["images"] = [{"bufferView": image, "mimeType": "image/png"}]
    g.doc["textures"] = [{"source": 0}]
    g.doc["materials"] = [{
        "alphaMode": "MASK", "alphaCutoff": 0.3, "doubleSided": True,
        "emissiveFactor": [1, 0.5, 0],
        "extensions": {"KHR_materials_emissive_strength": {"emissiveStrength": 4}},
        "normalTexture": {"index": 0, "scale": 0.5},
        "occlusionTexture": {"index": 0, "strength": 0.25},
        "pbrMetallicRoughness": {"baseColorTexture": {"index": 0, "extensions": {
            "KHR_texture_transform": {"offset": [0.5, 0.25], "rotation": 1.5707964,
                                      "scale": [2, 3], "texCoord": 1}}}}}]
    write_json("texture-transform.gltf", g.doc)


def lights_and_cameras():
    """The three punctual light types and both camera types, each on its own node."""
    g = Gltf()
    g.doc["extensionsUsed"] = ["KHR_lights_punctual"]
    g.doc["extensions"] = {"KHR_lights_punctual": {"lights": [
        {"type": "directional", "color": [1, 0.9, 0.8], "intensity": 3},
        {"type": "point", "intensity": 200, "range": 25},
        {"type": "spot", "intensity": 50, "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.6}}]}}
    g.doc["cameras"] = [
        {"type": "perspective", "perspective": {"yfov": 0.8, "znear": 0.05, "zfar": 500,
                                                "aspectRatio": 1.5}},
        {"type": "orthographic", "orthographic": {"xmag": 4, "ymag": 3, "znear": 0.1,
                                                  "zfar": 100}}]
    g.doc["scenes"] = [{"nodes": [0, 1, 2, 3, 4]}, {"nodes": [5]}]
    g.doc["scene"] = 0
    g.doc["nodes"] = [
        # Rotated -90 degrees about X: the light points down.
        {"name": "Sun", "rotation": [-0.7071068, 0, 0, 0.7071068],
         "extensions": {"KHR_lights_punctual": {"light": 0}}},
        {"name": "Lamp", "translation": [0, 4, 0], "extensions": {"KHR_lights_punctual": {"light": 1}}},
        {"name": "Spot", "extensions": {"KHR_lights_punctual": {"light": 2}}},
        {"name": "Eye", "camera": 0, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]},
        {"name": "Plan", "camera": 1},
        {"name": "Elsewhere"}]
    write_json("lights-cameras.gltf", g.doc)


def refused_and_odd():
    """Small files, each with one reason to be refused, warned about or imported specially."""
    base = Gltf()
    attrs, indices = quad(base, uv=False)
    base.embed()
    base.doc["scenes"] = [{"nodes": [0]}]
    base.doc["nodes"] = [{"mesh": 0}]
    base.doc["meshes"] = [{"primitives": [{"attributes": attrs, "indices": indices}]}]

    def variant(name, change):
        doc = json.loads(json.dumps(base.doc))
        change(doc)
        write_json(name, doc)

    variant("version1.gltf", lambda d: d["asset"].update(version="1.0"))
    variant("draco.gltf", lambda d: d.update(extensionsUsed=["KHR_draco_mesh_compression"]))
    variant("meshopt-required.gltf", lambda d: d.update(
        extensionsUsed=["EXT_meshopt_compression"], extensionsRequired=["EXT_meshopt_compression"]))
    variant("unknown-required.gltf", lambda d: d.update(
        extensionsUsed=["EXT_imaginary_feature"], extensionsRequired=["EXT_imaginary_feature"]))
    variant("no-scene.gltf", lambda d: [d.pop("scenes"), d.pop("nodes")])
    variant("cycle.gltf", lambda d: d.update(nodes=[{"children": [1]}, {"children": [0], "mesh": 0}]))
    write("not-gltf.txt", b"This is a shopping list, not a scene.\nMilk\nBread\n")


def main():
    terrain()
    box_glb()
    sibling_files()
    escaping_uri()
    sparse()
    quantized()
    instancing()
    texture_transform()
    lights_and_cameras()
    refused_and_odd()


if __name__ == "__main__":
    main()
