#!/usr/bin/env python3
"""Writes a content bundle with struct alone: make_bundle.py OUT MANIFEST.json [NAME=FILE ...]."""
import struct
import sys


def main():
    out, manifest = sys.argv[1], open(sys.argv[2], "rb").read()
    blobs = []
    for arg in sys.argv[3:]:
        name, path = arg.split("=", 1)
        blobs.append((name.encode(), open(path, "rb").read()))
    data = b"VNTBUNDL" + struct.pack("<II", 1, len(manifest)) + manifest + struct.pack("<I", len(blobs))
    for name, blob in blobs:
        data += struct.pack("<I", len(name)) + name + struct.pack("<I", len(blob)) + blob
    open(out, "wb").write(data)


if __name__ == "__main__":
    main()
