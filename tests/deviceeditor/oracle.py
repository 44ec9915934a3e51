#!/usr/bin/python3
# Independent reader of a device the editor stored on the service, and writer of the icon picture it is
# given. Only the standard library: sqlite3, zlib, gzip, base64, struct.
#   oracle.py png FILE                       a 100 x 100 PNG of known pixels (see pixel())
#   oracle.py check DB ACCOUNT NAME CATEGORY ICON(none|png) PART...
#       the device NAME of ACCOUNT: raw Deflate content that starts with the object stream's magic and
#       version 100 and names every PART; the category; the icon text none, or the PNG's pixels bottom row
#       first as upper-case RRGGBB, GZip, its length (int32 LE) in front, Base64.
import base64, gzip, sqlite3, struct, sys, zlib


def pixel(x, y):  # y from the top, as the PNG stores rows
    return ((x * 7 + y) % 256, (y * 5) % 256, (x * 3 + y * 11) % 256)


def writepng(path):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(100)) for y in range(100))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100, 100, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


# Stream values: a kind byte (0 text, 1 int32), then the value; a text is its UTF-16 unit count and units.
def text(s):
    u = s.encode("utf-16-le")
    return b"\0" + struct.pack("<i", len(u) // 2) + u


def check(db, account, name, category, icon, parts):
    con = sqlite3.connect(db)
    row = con.execute(
        "SELECT i.category, i.icon, i.data FROM items i JOIN accounts a ON a.id = i.owner "
        "WHERE a.name = ? AND i.name = ? AND i.device = ''", (account, name)).fetchall()
    faults = []
    if len(row) != 1:
        print(f"oracle: {len(row)} stored devices named {name}")
        return 1
    cat, icontext, data = row[0]
    if cat != category:
        faults.append(f"category {cat!r}, expected {category!r}")
    stream = zlib.decompressobj(-15).decompress(bytes(data))
    head = text("*Orbeck") + b"\1" + struct.pack("<i", 100)
    if not stream.startswith(head):
        faults.append("the content does not start with the stream magic and version 100")
    for p in parts:
        if text(p) not in stream:
            faults.append(f"no part {p} in the stream")
    if icon == "none":
        if icontext:
            faults.append("an icon was stored")
    else:
        rows = [[pixel(x, y) for x in range(100)] for y in range(100)]
        hexs = "".join("%02X%02X%02X" % p for r in reversed(rows) for p in r)
        raw = base64.b64decode(icontext or "")
        if len(raw) < 4 or struct.unpack("<i", raw[:4])[0] != 60000:
            faults.append("the icon text does not declare 60000 characters")
        elif gzip.decompress(raw[4:]).decode() != hexs:
            faults.append("the icon text is not the picture bottom row first")
    for f in faults:
        print("oracle: " + f)
    return 1 if faults else 0


if sys.argv[1] == "png":
    writepng(sys.argv[2])
    sys.exit(0)
sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7:]))
