#!/usr/bin/python3
# Independent writers of the main scene's small formats (struct, zlib/gzip, base64), printed as JSON for
# the oracle test: colour bytes, session codes, body and 3D-text payloads, the finishing line's packet,
# and a device-list icon.
import base64, gzip, json, random, struct, sys

rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 5)

def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]

def colourbyte(c):
    if c != c:
        return 0
    c = min(max(f32(c), 0.0), 1.0)
    return int(round(f32(c * 255.0)))  # Python's round() is half-even

colours = []
for k in range(256):
    for v in (k / 255.0, (k + 0.5) / 255.0, (k - 0.5) / 255.0):
        colours.append(f32(v))
colours += [f32(rnd.uniform(-0.3, 1.3)) for _ in range(2000)]
colours = [[struct.unpack('<I', struct.pack('<f', c))[0], colourbyte(c)] for c in colours]

PHO = ["TR", "Z", "R", "T", "P", "M", "N", "X"]
VOY = ["OU", "OI", "IO", "A", "U", "I", "O", "E"]

def utofc(u):
    groups = [(u >> (6 * g)) & 63 for g in range(5)]
    out, started = "", False
    for g in range(4, -1, -1):
        if groups[g] or started or g == 0:
            started = True
            out += PHO[groups[g] // 8] + VOY[groups[g] % 8]
    return out

friendly = [[u, utofc(u)] for u in (rnd.getrandbits(30) for _ in range(10000))]

def argb(c):
    return struct.pack('<4B', c[3], c[0], c[1], c[2])

bodies = []
for _ in range(20):
    c = [rnd.randrange(256) for _ in range(4)]
    bodies.append([c, (struct.pack('<i', 4) + argb(c)).hex()])

texts = []
for t in ["", "abc", "Bonjour", "Zoé è", "ligne\nsuivante", "€ 5", "\U0001F600 ok"]:
    c = [rnd.randrange(256) for _ in range(4)]
    units = t.encode('utf-16-le')
    n = len(units) // 2
    texts.append([t, c, (struct.pack('<i', 2 * n + 8) + argb(c) + struct.pack('<i', n) + units).hex()])

# Finishing line at (1.5, 0.25, -3) unrotated, cards 0 and 2 of three (card 1 empty).
line = struct.pack('<3f', 1.5, 0.25, -3.0) + struct.pack('<4f', 0, 0, 0, 1)
for p in [(-0.5, 8.0, 0.0), (0.75, 8.0, 0.125)]:
    line += struct.pack('<3f', *p) + struct.pack('<4f', 0, 0, 0, 1)
packet = (struct.pack('<i', 4 + len(line)) + line).hex()

pixels = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(100 * 100)]
hexdigits = ''.join('%02X%02x%02X' % p for p in pixels)
raw = hexdigits.encode('utf-8')
icon = base64.b64encode(struct.pack('<i', len(raw)) + gzip.compress(raw)).decode('ascii')

json.dump({"colours": colours, "friendly": friendly, "bodies": bodies, "texts": texts, "packet": packet,
           "icon": icon, "pixels": [pixels[0], pixels[99], pixels[100], pixels[-1]]}, sys.stdout)
