# The light sensor against its own image: the harness writes the probe's last image (--dump-rt) and prints
# the brightness it read (--probe); the mean Rec. 709 luma of that PNG, decoded here with zlib and struct
# only, must match. Exit 77 (skipped) without off-screen rendering.
import re
import struct
import subprocess
import sys
import zlib


def meanluma(path):
    d = open(path, "rb").read()
    assert d[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(d):
        n, = struct.unpack(">I", d[pos:pos + 4])
        t, c = d[pos + 4:pos + 8], d[pos + 8:pos + 8 + n]
        pos += 12 + n
        if t == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", c[:10])
            assert depth == 8 and ctype == 6, "expected RGBA8"
        elif t == b"IDAT":
            idat += c
    raw, bpp = zlib.decompress(idat), 4
    stride, prev, total, i = w * bpp, bytearray(w * bpp), 0.0, 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(w):
            total += 0.2126 * line[4 * x] / 255 + 0.7152 * line[4 * x + 1] / 255 + 0.0722 * line[4 * x + 2] / 255
        prev = line
    return total / (w * h)


harness, scene, png = sys.argv[1], sys.argv[2], sys.argv[3]
r = subprocess.run([harness, scene, "--lang", "en", "--steps", "5", "--probe", "rig", "--dump-rt", "rig/light=" + png],
                   capture_output=True, text=True)
if "no off-screen rendering" in r.stderr:
    print("skipped: " + r.stderr.strip())
    sys.exit(77)
if r.returncode != 0:
    sys.exit("harness failed: " + r.stderr)
last = [l for l in r.stdout.splitlines() if l.startswith("step=")][-1]
read = float(re.search(r"brightness=(\S+)", last).group(1))
light = re.search(r" light=(\S+)", last).group(1)
want = meanluma(png)
print("probe", read, "image", want, "light", light)
if abs(read - want) > 1e-9:
    sys.exit("brightness %r differs from the image's mean luma %r" % (read, want))
if read <= 0:
    sys.exit("the lit wall reads dark")
if "%.2f" % (read * 0.5) != light and abs(float(light) - read * 0.5) > 0.006:
    sys.exit("intensity %s is not half the brightness %r" % (light, read))
