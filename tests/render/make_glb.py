#!/usr/bin/env python3
"""Writes a small glTF binary with nothing but the standard library: a node "Base" (rotated 90 degrees
about +Y) whose mesh has two primitives (a red quad and a textured triangle), with a child "Arm" at
(1, 2, 3) whose mesh is a half-transparent green triangle. The texture is a 2x2 PNG: top row red, green;
bottom row blue, white."""
import json
import math
import struct
import sys
import zlib


def png_2x2():
    rows = [bytes([255, 0, 0, 255, 0, 255, 0, 255]), bytes([0, 0, 255, 255, 255, 255, 255, 255])]
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


binary = bytearray()
views = []
accessors = []


def add(data, target=None):
    while len(binary) % 4:
        binary.append(0)
    view = {"buffer": 0, "byteOffset": len(binary), "byteLength": len(data)}
    if target:
        view["target"] = target
    binary.extend(data)
    views.append(view)
    return len(views) - 1


def floats(values, kind, count):
    view = add(struct.pack("<%df" % len(values), *values), 34962)
    acc = {"bufferView": view, "componentType": 5126, "count": count, "type": kind}
    if kind == "VEC3":
        xs, ys, zs = values[0::3], values[1::3], values[2::3]
        acc["min"] = [min(xs), min(ys), min(zs)]
        acc["max"] = [max(xs), max(ys), max(zs)]
    accessors.append(acc)
    return len(accessors) - 1


def indices(values):
    view = add(struct.pack("<%dH" % len(values), *values), 34963)
    accessors.append({"bufferView": view, "componentType": 5123, "count": len(values), "type": "SCALAR"})
    return len(accessors) - 1


quad_pos = floats([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], "VEC3", 4)
quad_nrm = floats([0, 0, 1] * 4, "VEC3", 4)
quad_idx = indices([0, 1, 2, 0, 2, 3])
tri_pos = floats([2, 0, 0, 3, 0, 0, 2, 1, 0], "VEC3", 3)
tri_uv = floats([0, 1, 1, 1, 0, 0], "VEC2", 3)
tri_idx = indices([0, 1, 2])
arm_pos = floats([0, 0, 0, 0.5, 0, 0, 0, 0.5, 0], "VEC3", 3)
png = png_2x2()
image_view = add(png)

s = math.sqrt(0.5)
doc = {
    "asset": {"version": "2.0", "generator": "make_glb.py"},
    "scene": 0,
    "scenes": [{"nodes": [0]}],
    "nodes": [
        {"name": "Base", "mesh": 0, "rotation": [0, s, 0, s], "children": [1]},
        {"name": "Arm", "mesh": 1, "translation": [1, 2, 3]},
    ],
    "meshes": [
        {"name": "BaseMesh", "primitives": [
            {"attributes": {"POSITION": quad_pos, "NORMAL": quad_nrm}, "indices": quad_idx, "material": 0},
            {"attributes": {"POSITION": tri_pos, "TEXCOORD_0": tri_uv}, "indices": tri_idx, "material": 1},
        ]},
        {"name": "ArmMesh", "primitives": [{"attributes": {"POSITION": arm_pos}, "material": 2}]},
    ],
    "materials": [
        {"name": "Red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
        {"name": "Textured", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
        {"name": "Glass", "alphaMode": "BLEND", "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 0.5]}},
    ],
    "textures": [{"source": 0}],
    "images": [{"name": "checker", "bufferView": image_view, "mimeType": "image/png"}],
    "buffers": [{"byteLength": 0}],
    "bufferViews": views,
    "accessors": accessors,
}
while len(binary) % 4:
    binary.append(0)
doc["buffers"][0]["byteLength"] = len(binary)
text = json.dumps(doc).encode()
while len(text) % 4:
    text += b" "
total = 12 + 8 + len(text) + 8 + len(binary)
out = struct.pack("<4sII", b"glTF", 2, total)
out += struct.pack("<I4s", len(text), b"JSON") + text
out += struct.pack("<I4s", len(binary), b"BIN\x00") + bytes(binary)
with open(sys.argv[1], "wb") as f:
    f.write(out)
