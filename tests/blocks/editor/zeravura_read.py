#!/usr/bin/python3
"""A reader of the ZERAVURA program text written from its byte table alone: hexadecimal text, a little-endian
image of magic, version, counts, variable names and block records (versions 100 to 103)."""
import struct

MAGIC = "ZERAVURA"


class Truncated(ValueError):
    pass


class Reader:
    def __init__(self, text):
        if len(text) % 2:
            text = text[:-1]  # a final odd digit is ignored
        self.b = bytes.fromhex(text)
        self.p = 0

    def take(self, n):
        if self.p + n > len(self.b):
            raise Truncated("image ends at byte %d, %d more wanted" % (len(self.b), self.p + n - len(self.b)))
        out = self.b[self.p:self.p + n]
        self.p += n
        return out

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def string(self):
        n = self.u32()
        return self.take(2 * n).decode("utf-16-le")


def read(text):
    """{"version", "variables": [names], "blocks": [records]}; raises ValueError on a foreign or short image."""
    r = Reader(text)
    if r.take(16).decode("utf-16-le", "replace") != MAGIC:
        raise ValueError("no ZERAVURA magic")
    version = r.u32()
    nvars, nblocks = r.i32(), r.i32()
    if nvars < 0 or nblocks < 0:
        raise ValueError("negative counts")
    variables = [r.string() for _ in range(nvars)]
    blocks = []
    for _ in range(nblocks):
        b = {}
        if version <= 100:
            b["name"] = r.string()
        b["id"] = r.u32()
        if version <= 100 or (version >= 102 and 0x10000000 <= b["id"] <= 0x2FFFFFFF):
            if version > 100:
                b["name"] = r.string()
            b["pcolor"], b["fcolor"] = r.u32(), r.u32()
            b["type"], b["cat"] = r.i32(), r.i32()
        for f in ("before", "beforearea", "after", "after2", "after3", "valueof", "posvalueof", "x", "y"):
            b[f] = r.i32()
        entries = []
        for _ in range(r.i32()):
            text = r.string()
            option = r.i32() if version >= 103 else -1
            entries.append({"text": text, "option": option, "block": r.i32()})
        b["values"] = entries
        blocks.append(b)
    if r.p != len(r.b):
        raise ValueError("%d bytes after the last record" % (len(r.b) - r.p))
    return {"version": version, "variables": variables, "blocks": blocks}
