# The bricks' multi-user packets against a writer of their layout made here with struct: an int32 total
# (the pieces' bytes + 4), then per brick, motor, tyre and brick sensor, depth first, its world position
# and rotation as seven little-endian float32. The harness prints, at the same step, the packet the device
# sends and each part's world pose in full (--poses); the bytes must be equal, a quaternion up to its sign.
import struct
import subprocess
import sys

harness, scenes = sys.argv[1], sys.argv[2]


def run(scene, dev, prog):
    args = [harness, scenes + "/" + scene, "--steps", "12", "--every", "4", "--packet", dev, "--poses", dev]
    if prog:
        args += ["--python", dev + "=" + scenes + "/" + prog]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("harness failed: " + r.stderr)
    packets, poses = {}, {}
    for line in r.stdout.splitlines():
        w = line.split(" ")
        if w[0] == "packet":
            packets[w[1]] = bytes.fromhex(w[2])
        elif w[0] == "poses":
            poses[w[1]] = [tuple(float(v) for v in p.split("=", 1)[1].split(",")) for p in w[2:]]
    return packets, poses


def write(poses):
    body = b"".join(struct.pack("<7f", *p) for p in poses)
    return struct.pack("<i", len(body) + 4) + body


def same(got, pose):
    """A 28-byte piece against a pose: position exact, the quaternion exact or exactly negated."""
    want = struct.pack("<7f", *pose)
    if got == want:
        return True
    neg = struct.pack("<7f", *pose[:3], *(-v for v in pose[3:]))
    return got == neg


bad = 0
for scene, dev, prog in (("ev3car.json", "car", None), ("hub.json", "hub", "hi.py"), ("ev3car.json", "car", "leds.py")):
    packets, poses = run(scene, dev, prog)
    if not packets or packets.keys() != poses.keys():
        sys.exit("%s: no packets or poses (%s / %s)" % (scene, sorted(packets), sorted(poses)))
    for step, pkt in sorted(packets.items()):
        ps = poses[step]
        want = write(ps)
        ok = len(pkt) == len(want) and pkt[:4] == want[:4] and all(
            same(pkt[4 + 28 * i:32 + 28 * i], p) for i, p in enumerate(ps))
        if not ok:
            print("FAIL: %s step %s: %d bytes, the writer's %d\n  sent   %s\n  writer %s" %
                  (scene, step, len(pkt), len(want), pkt.hex(), want.hex()))
            bad = 1
    print("%s: %d packets of %d pieces as the writer's" % (scene, len(packets), len(poses[min(poses)])))
sys.exit(bad)
