#!/usr/bin/env python3
"""Writes ".aso" schematic files from a JSON description, with Python's struct at the record offsets.

usage: mkaso.py IN.json OUT.aso

JSON: {"version": 28674 (default 0x7002), "tagged": true, "records": [RECORD, ...]} or, for a file
without records, {"tagged": false, "text": ["line", ...]}.
RECORD: {"class": "light.aco", "number": 12, "group": -1, "fields": {"model": 0, "posx": 3, ...},
         "extra": 8 (bytes of a skipped extra block), "block": false (no block image), "n": N (override the
         block size written), "lines": ["//ASIITEM___12:KEY=value", ...] (more text lines), "rawtext": "..."}
Field names are the record's without the trailing "___"; texts are Latin-1, arrays lists of int32.
This script is independent of the project's code: it is what the tests check the reader against.
"""
import json
import struct
import sys

HEAD = [("posx", 0, "i"), ("posy", 4, "i"), ("rotation", 8, "i"), ("largeur", 12, "I"), ("hauteur", 16, "I"),
        ("selectionne", 20, "I")]

LAYOUTS = {
    "alim": (2088, HEAD + [("desi", 24, "t"), ("ref", 536, "t"), ("fourni", 1048, "t"), ("scsymbol", 1560, "t"),
                           ("delta", 2072, "d"), ("num", 2080, "I"), ("shortcircuit", 2084, "i")]),
    "battery": (1576, HEAD + [("desi", 24, "t"), ("ref", 536, "t"), ("fourni", 1048, "t"), ("tension", 1560, "f"),
                              ("delta", 1564, "d"), ("shortcircuit", 1572, "b")]),
    "contact": (4216, HEAD + [("symbol", 24, "t"), ("model", 536, "i"), ("instance", 540, "I"), ("value", 544, "i"),
                              ("num", 548, "I"), ("dummy1", 552, "i"), ("dummy2", 556, "i"), ("quickread", 560, "i"),
                              ("ncontact", 564, "I"), ("_etat1", 568, "a"), ("_etat2", 1080, "a"), ("_etat3", 1592, "a"),
                              ("tempo", 2104, "d"), ("valtempo", 2112, "I"), ("tempolancee", 2116, "i"),
                              ("tempofinie", 2120, "i"), ("lastvalue", 2124, "i"), ("valtempo2", 2128, "I"),
                              ("tempolancee2", 2132, "i"), ("tempofinie2", 2136, "i"), ("lastvalue2", 2140, "i"),
                              ("sens", 2144, "i"), ("desi", 2148, "t"), ("ref", 2660, "t"), ("fourni", 3172, "t"),
                              ("initialstate", 3684, "i"), ("_etat4", 3688, "a"), ("resistance", 4200, "f"),
                              ("intensity", 4204, "f"), ("shortcircuit", 4208, "i"), ("pagenum", 4212, "i")]),
    "led": (1612, HEAD + [("model", 24, "i"), ("truecolor", 28, "I"), ("falsecolor", 32, "I"), ("etat1", 36, "i"),
                          ("etat2", 40, "i"), ("seuiltension", 44, "d"), ("desi", 52, "t"), ("ref", 564, "t"),
                          ("fourni", 1076, "t"), ("fetat1", 1588, "d"), ("color", 1596, "I"), ("unit", 1600, "i"),
                          ("remplissage", 1604, "I"), ("destroyed", 1608, "b")]),
    "light": (2140, [("etat", 0, "i"), ("selectionne", 4, "I"), ("posx", 8, "i"), ("posy", 12, "i"),
                     ("rotation", 16, "i"), ("largeur", 20, "I"), ("hauteur", 24, "I"), ("etat1", 28, "i"),
                     ("etat2", 32, "i"), ("color", 36, "I"), ("desi", 40, "t"), ("ref", 552, "t"), ("fourni", 1064, "t"),
                     ("model", 1576, "i"), ("fetat1", 1580, "f"), ("symbol", 1584, "t"), ("instance", 2096, "I"),
                     ("num", 2100, "I"), ("lastlightstate", 2104, "i"), ("lightstate", 2108, "i"),
                     ("resistance", 2112, "f"), ("intensity", 2116, "f"), ("intensitywritetime", 2120, "I"),
                     ("lasttimeon", 2124, "I"), ("capacitor", 2128, "f"), ("inductor", 2132, "f"), ("ddp", 2136, "f")]),
    "mot": (2140, HEAD + [("symbol", 24, "t"), ("model", 536, "i"), ("instance", 540, "I"), ("num", 544, "I"),
                          ("etat", 548, "i"), ("moteurpos", 552, "i"), ("lastmoteurpos", 556, "i"),
                          ("moteursens", 560, "i"), ("moteurangle", 564, "d"), ("desi", 572, "t"), ("ref", 1084, "t"),
                          ("fourni", 1596, "t"), ("seuilmotor", 2108, "d"), ("seuilminimotor", 2116, "d"),
                          ("speed", 2124, "d"), ("resistance", 2132, "f"), ("intensity", 2136, "f")]),
    "virtualco": (1092, HEAD + [("symbol", 24, "t"), ("instance", 536, "I"), ("num", 540, "I"),
                                ("displaysymbol", 544, "i"), ("color", 548, "I"), ("realfloat", 552, "i"),
                                ("obj", 556, "i"), ("con", 560, "I"), ("fvalue", 564, "f"), ("linkedsymbol", 568, "t"),
                                ("linkedobject", 1080, "i"), ("shortcircuit", 1084, "i"), ("intensity", 1088, "f")]),
}
# The defaults of each class, as the symbol library starts them (the reader keeps them for a short image).
DEFAULTS = {
    "alim": {"largeur": 40, "hauteur": 50},
    "battery": {"tension": 4.5, "largeur": 40, "hauteur": 80},
    "contact": {"largeur": 70, "hauteur": 40, "ncontact": 1, "tempo": 0.1},
    "led": {"largeur": 60, "hauteur": 20, "etat1": -1, "etat2": -1, "color": 0xFFFF00},
    "light": {"largeur": 70, "hauteur": 40, "color": 0xFFFF, "resistance": 100, "capacitor": 0.1, "inductor": 1},
    "mot": {"largeur": 40, "hauteur": 80, "resistance": 100},
    "virtualco": {"largeur": 40, "hauteur": 20},
}


def layout_of(cls):
    base = cls.lower().rsplit(".", 1)[0]
    if base in ("alim0v", "alim24v"):
        base = "alim"
    if base == "diode":
        base = "led"
    return base if base in LAYOUTS else None


def block(cls, fields):
    kind = layout_of(cls)
    if kind is None:
        return b""
    size, layout = LAYOUTS[kind]
    buf = bytearray(size)
    values = dict(DEFAULTS.get(kind, {}))
    values.update(fields)
    known = {name for name, _, _ in layout}
    for name in fields:
        if name not in known:
            raise SystemExit("mkaso: %s has no field %s" % (cls, name))
    for name, off, t in layout:
        if name not in values:
            continue
        v = values[name]
        if t == "t":
            raw = v.encode("latin-1")[:511]
            buf[off:off + len(raw)] = raw
        elif t == "a":
            for k, x in enumerate(v[:128]):
                struct.pack_into("<i", buf, off + 4 * k, x)
        elif t == "b":
            struct.pack_into("<I", buf, off, 1 if v else 0)
        else:
            struct.pack_into("<" + t, buf, off, v)
    return bytes(buf)


def record(r, index):
    number = r.get("number", index)
    cls = r.get("class", "")
    out = struct.pack("<i", r.get("group", -1))
    image = block(cls, r.get("fields", {})) if r.get("block", True) and cls else b""
    if "imagebytes" in r:
        image = image[:r["imagebytes"]]
    out += struct.pack("<I", r.get("n", len(image))) + image
    if r.get("extra") is not None and image:
        out += struct.pack("<II", 0x12345678, r["extra"]) + b"\xAB" * r["extra"]
    if "rawtext" in r:
        text = r["rawtext"].encode("utf-8")
    else:
        lines = ["//ASIHEADER:NOBJECTS=%d" % (number + 1)]
        if cls:
            lines.append("//ASIITEM___%d:ACO=%s" % (number, cls))
        lines += r.get("lines", [])
        text = ("\r\n".join(lines) + "\r\n").encode("utf-8")
    return out + struct.pack("<I", len(text)) + text


def build(desc):
    if not desc.get("tagged", True):
        return ("\r\n".join(desc.get("text", [])) + "\r\n").encode("utf-8")
    out = b"ASOTRELMOXA7FILE" + b"\0" + struct.pack("<I", desc.get("version", 0x7002))
    if desc.get("version", 0x7002) < 0x7002:
        return out + ("\r\n".join(desc.get("text", [])) + "\r\n").encode("utf-8")
    # Joined once: appending to bytes copies the whole file per record.
    return out + b"".join(record(r, i) for i, r in enumerate(desc.get("records", [])))


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: mkaso.py IN.json OUT.aso")
    with open(sys.argv[1], encoding="utf-8") as f:
        desc = json.load(f)
    with open(sys.argv[2], "wb") as f:
        f.write(build(desc))


if __name__ == "__main__":
    main()
