#!/usr/bin/env python3
"""The game robot's multi-user packet, written from its published layout with struct.

usage: aandd_packet.py root=PX,PY,PZ,QX,QY,QZ,QW rwheel=... lwheel=... torso=... larm=... rarm=...
                       shown=0|1 [proj=PX,...,QW ...]
Poses are position then rotation (x, y, z, w); the root's is in world space, the others local. Projectiles
are given in their holder's order. Prints the packet as lowercase hex.
"""
import struct
import sys


def pose(text):
    v = [float(x) for x in text.split(",")]
    if len(v) != 7:
        raise SystemExit("a pose is 7 numbers: " + text)
    return struct.pack("<3f4f", *v)


def main(args):
    named, projectiles = {}, []
    for a in args:
        key, _, value = a.partition("=")
        if key == "proj":
            projectiles.append(pose(value))
        elif key == "shown":
            named[key] = int(value)
        else:
            named[key] = pose(value)
    n = len(projectiles)
    body = named["root"]
    for part in ("rwheel", "lwheel", "torso", "larm", "rarm"):
        body += named[part]
    body += struct.pack("<ii", named["shown"], n)
    body += b"".join(projectiles)
    packet = struct.pack("<i", 4 + len(body)) + body
    assert len(packet) == 180 + 28 * n
    print(packet.hex())


if __name__ == "__main__":
    main(sys.argv[1:])
