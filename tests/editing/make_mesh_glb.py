#!/usr/bin/env python3
"""Writes the mesh oracle's glTF binary with nothing but the standard library: a three-level tree whose
transforms turn, scale unevenly and move, meshes with two primitives each, one material shared by two
meshes and one mesh drawn by two nodes.

  Root   (rotation 30 degrees about +Z, scale 1.5, at 1 0 0)          mesh Body: Red quad + Blue triangle
    Arm  (rotation 90 degrees about +X, at 0 2 0)                     mesh Hand: Red triangle + Green quad
      Tip  (scale 0.5 1.5 0.75, at 0 0 3)                             mesh Body again
    Side (rotation 45 degrees about +Y, at -2 0 1)                    no mesh
      Pad  (scale 2 1 0.5, at 0 1 0)                                  mesh Hand again

Uneven scales sit on leaves only: under an unevenly scaled, turned parent a turned child's world frame is
sheared, which no position, rotation and scale can hold once the child is detached.
"""
import json
import math
import struct
import sys

binary = bytearray()
views = []
accessors = []


def add(data, target):
    while len(binary) % 4:
        binary.append(0)
    views.append({"buffer": 0, "byteOffset": len(binary), "byteLength": len(data), "target": target})
    binary.extend(data)
    return len(views) - 1


def positions(values):
    view = add(struct.pack("<%df" % len(values), *values), 34962)
    xs, ys, zs = values[0::3], values[1::3], values[2::3]
    accessors.append({"bufferView": view, "componentType": 5126, "count": len(values) // 3, "type": "VEC3",
                      "min": [min(xs), min(ys), min(zs)], "max": [max(xs), max(ys), max(zs)]})
    return len(accessors) - 1


def indices(values):
    view = add(struct.pack("<%dH" % len(values), *values), 34963)
    accessors.append({"bufferView": view, "componentType": 5123, "count": len(values), "type": "SCALAR"})
    return len(accessors) - 1


def prim(pos, idx, material):
    return {"attributes": {"POSITION": positions(pos)}, "indices": indices(idx), "material": material}


def axis_angle(x, y, z, degrees):
    h = math.radians(degrees) / 2
    return [x * math.sin(h), y * math.sin(h), z * math.sin(h), math.cos(h)]


body = [prim([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], [0, 1, 2, 0, 2, 3], 0),
        prim([2, 0, 0.25, 3, 0, 0.5, 2, 1, 0.75], [0, 1, 2], 1)]
hand = [prim([0, 0, 0, 0.5, 0, 0, 0, 0.5, 0.1], [0, 1, 2], 0),
        prim([0, 0, 1, 0.3, 0, 1, 0.3, 0.2, 1.2, 0, 0.2, 1.1], [0, 1, 2, 2, 3, 0], 2)]
doc = {
    "asset": {"version": "2.0", "generator": "make_mesh_glb.py"},
    "scene": 0,
    "scenes": [{"nodes": [0]}],
    "nodes": [
        {"name": "Root", "mesh": 0, "rotation": axis_angle(0, 0, 1, 30), "scale": [1.5, 1.5, 1.5],
         "translation": [1, 0, 0], "children": [1, 3]},
        {"name": "Arm", "mesh": 1, "rotation": axis_angle(1, 0, 0, 90), "translation": [0, 2, 0], "children": [2]},
        {"name": "Tip", "mesh": 0, "scale": [0.5, 1.5, 0.75], "translation": [0, 0, 3]},
        {"name": "Side", "rotation": axis_angle(0, 1, 0, 45), "translation": [-2, 0, 1], "children": [4]},
        {"name": "Pad", "mesh": 1, "scale": [2, 1, 0.5], "translation": [0, 1, 0]},
    ],
    "meshes": [{"name": "Body", "primitives": body}, {"name": "Hand", "primitives": hand}],
    "materials": [
        {"name": "Red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
        {"name": "Blue", "pbrMetallicRoughness": {"baseColorFactor": [0, 0, 1, 1]}},
        {"name": "Green", "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}},
    ],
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
out = struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(binary))
out += struct.pack("<I4s", len(text), b"JSON") + text
out += struct.pack("<I4s", len(binary), b"BIN\x00") + bytes(binary)
with open(sys.argv[1], "wb") as f:
    f.write(out)
