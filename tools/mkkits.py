#!/usr/bin/env python3
"""Writes the kit devices of data/examples/ (beetle.json, mantis.json, vized.json): assembled devices of
library parts with a floor, a light and a camera. Rerun after changing a layout here.

Every named part carries its name as misubdevice.subdevicename: the kit parts find them by that name.
Markers and rotators are plain objects (a transform and the name), leg segments plain visuals; the kits'
README rows (data/parts/README.md) say what the checks rely on.

usage: tools/mkkits.py [EXAMPLES_DIR]
"""
import json
import os
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'examples')


def named(name, pos=(0, 0, 0), children=None, rotation=None):
    o = {"name": name, "position": list(pos), "components": [{"type": "misubdevice", "subdevicename": name}]}
    if rotation:
        o["rotation"] = list(rotation)
    if children:
        o["children"] = children
    return o


def visual(name, pos, scale, color, mesh="cube"):
    return {"name": name, "position": list(pos), "scale": list(scale),
            "components": [{"type": "eng.MeshFilter", "sharedMesh": mesh},
                           {"type": "eng.MeshRenderer", "sharedMaterial": {"color": color}}]}


def part(item, name, pos, components=(), children=None, rotation=None, scale=None):
    o = {"name": name, "part": item, "position": list(pos),
         "components": [{"type": "misubdevice", "subdevicename": name}] + list(components)}
    if rotation is not None:
        o["rotation"] = list(rotation)
    if scale is not None:
        o["scale"] = list(scale)
    if children:
        o["children"] = children
    return o


def scene(device, camera):
    return {
        "devices": [device["name"]],
        "objects": [
            {"name": "sun", "rotation": [50, -30, 0], "components": [{"type": "eng.Light"}]},
            {"name": "camera", "position": camera[0], "rotation": camera[1], "components": [{"type": "eng.Camera"}]},
            {"name": "floor", "position": [0, -0.05, 0], "scale": [60, 0.1, 60],
             "components": [{"type": "eng.BoxCollider"}, {"type": "eng.MeshFilter", "sharedMesh": "cube"},
                            {"type": "eng.MeshRenderer", "sharedMaterial": {"color": [0.9, 0.9, 0.88, 1]}}]},
            device]}


def root(name, devicename, y, size, color, children, catname=None):
    # The root is the plain library body; the chassis a visual (the stored device keeps what the parts
    # make of themselves: their meshes, bodies, joints and poses, not authored collider changes).
    mid = {"type": "midevice", "devicename": devicename}
    if catname:
        mid["catname"] = catname
    return {"name": name, "part": "body.root", "position": [0, y, 0],
            "components": [mid, {"type": "msystem", "internalname": devicename}],
            "children": [visual("chassis", (0, 0.1, 0), size, color)] + children}


# --- Four-motor car --------------------------------------------------------------------------------------
# Wheels "motor1" (back left) .. "motor4" (front right), radius 0.35; the left ones turned so that a
# positive target drives forward, the right ones mirrored (bl = fl = 720, br = fr = -720 is straight ahead).
# The kit part is turned a quarter: its own x is the car's forward, its own z the car's left (the omni help
# slides the car along them as mecanum wheels would: the sideways pattern of the tests goes right).
def vized():
    wheel = lambda name, x, z: part(
        "wheel.wheel", name, (x, -0.1, z), rotation=(0, 0, -90 if x < 0 else 90), scale=(0.7, 0.08, 0.7),
        # A mesh collider besides the item's sphere: a stored wheel keeps only the mesh collider.
        components=[{"type": "eng.HingeJoint", "motor": {"targetVelocity": 720, "force": 10}},
                    {"type": "eng.MeshCollider", "convex": True},
                    {"type": "subbasicwheel", "maxspeed": 720}])
    kids = [wheel("motor1", -0.85, -0.6), wheel("motor2", -0.85, 0.6), wheel("motor3", 0.85, -0.6),
            wheel("motor4", 0.85, 0.6),
            part("kit.beetle", "omni", (0, 0.2, 0), rotation=(0, -90, 0))]
    return scene(root("vized", "Vized", 0.45, (1.4, 0.3, 2.0), [0.2, 0.45, 0.8, 1], kids, catname="Vized"),
                 ([0, 9, -4], [65, 0, 0]))


# --- Six-legged walker -----------------------------------------------------------------------------------
# Each crank ("leftwheel", "rightwheel") is a motor wheel turned to spin about its own x. Each leg: the
# rotator r1 on the crank (its phase), r2 on r1, the moving marker m at r2's end; the fixed marker of its
# side on the body; the anchor (a spring hinge about x) is the visible leg that follows the loop.
def leg(prefix_r1, prefix_r2, m, phase):
    import math
    a = math.radians(phase)
    return {"name": prefix_r1, "position": [0, 0.12 * math.cos(a), 0.12 * math.sin(a)],
            "components": [{"type": "misubdevice", "subdevicename": prefix_r1}],
            "children": [visual("link", (0, -0.1, 0), (0.04, 0.2, 0.04), [0.3, 0.3, 0.3, 1]),
                         {"name": prefix_r2, "position": [0, -0.2, 0],
                          "components": [{"type": "misubdevice", "subdevicename": prefix_r2}],
                          "children": [visual("link", (0, 0, 0.15), (0.04, 0.04, 0.3), [0.3, 0.3, 0.3, 1]),
                                       named(m, (0, 0, 0.3))]}]}


# Anchors and cranks keep their items' hinge axis (local y, the one a stored device keeps): turned a quarter
# about z it is the body's x. A crank's local x angle is then its turn, and its linkage sits under an
# unscaled, unturned "hub" so that turning the rotators never skews them.
def anchor(name, x, z):
    return part("joint.hinge", name, (x, 0.2, z), rotation=(0, 0, 90), scale=(0.5, 0.06, 0.06),
                components=[{"type": "subbasicrotation", "usespring": True, "spring": 20, "damper": 1}])


def crank(name, x, children, pos=None, size=0.2):
    return part("wheel.wheel", name, pos or (x, 0.2, 0), rotation=(0, 0, -90), scale=(size, size, size),
                components=[{"type": "eng.MeshFilter", "sharedMesh": "cube"}],
                children=[{"name": "hub", "scale": [5 if size == 0.2 else 1 / size] * 3, "rotation": [0, 0, 90], "children": children}])


def beetle():
    left = crank("leftwheel", -0.75, [leg("lwr1", "lwr2", "lw1a", 0), leg("l2wr1", "l2wr2", "l2w1a", 120),
                                      leg("l3wr1", "l3wr2", "l3w1a", 240)])
    right = crank("rightwheel", 0.75, [leg("rwr1", "rwr2", "rw1a", 0), leg("r2wr1", "r2wr2", "r2w1a", 120),
                                       leg("r3wr1", "r3wr2", "r3w1a", 240)])
    kids = [left, right, named("lwa", (-0.75, 0.05, 0.6)), named("rwa", (0.75, 0.05, 0.6)),
            anchor("lancor1", -0.6, 0.7), anchor("lancor2", -0.6, 0), anchor("lancor3", -0.6, -0.7),
            anchor("rancor1", 0.6, 0.7), anchor("rancor2", 0.6, 0), anchor("rancor3", 0.6, -0.7),
            part("kit.beetle", "legs", (0, 0.2, 0))]
    return scene(root("beetle", "Beetle", 0.05, (1.0, 0.2, 1.8), [0.55, 0.35, 0.15, 1], kids),
                 ([0, 9, -4], [65, 0, 0]))


# --- Two-sided walker ------------------------------------------------------------------------------------
# It walks on its feet: each crank carries four pads a quarter turn apart, held to the crank by fixed links
# (the foot p?phy1 is the first of them), so that the crank's motor swings them through the floor and their
# grip pushes the body along; two free wheels carry the back. The foot marker p?x5 turns with the crank
# where its foot is held, so the re-attachment every step keeps the foot on its crank. Per side two loops
# (p?a1/p?a2 closing p?x1 on p?x2, p?a3/p?a4 closing p?x3 on p?x4) are the legs drawn under the crank.
SPOKE = 0.15  # pad centres from the crank's axle
CRANKZ = 0.35


def mantisside(side, x):
    import math
    p = "p%d" % side
    cname = "leftwheel" if side == 1 else "rightwheel"
    first = leg(p + "a1", p + "a2", p + "x1", 0)
    second = leg(p + "a3", p + "a4", p + "x3", 180)
    foot = named(p + "x5", (0, -SPOKE, 0))
    pads = []
    for k in range(4):
        a = math.radians(90 * k)
        name = p + "phy1" if k == 0 else "%spad%d" % (p, k + 1)
        pads.append(part("link.fixed", name, (x, -SPOKE * math.cos(a), CRANKZ + SPOKE * math.sin(a)),
                         components=[{"type": "subbasicdoublefix2", "otherobjectname": cname}]))
    return [crank(cname, x, [first, second, foot], pos=(x, 0, CRANKZ), size=0.12),
            named(p + "x2", (x, -0.15, CRANKZ + 0.6)), named(p + "x4", (x, -0.15, CRANKZ - 0.6))] + pads


def freewheel(name, x, z):
    return part("wheel.wheel", name, (x, 0, z), rotation=(0, 0, -90), scale=(0.4, 0.05, 0.4),
                components=[{"type": "eng.HingeJoint", "useMotor": False},
                            {"type": "subbasicwheel", "usemotor": False}])


def mantis():
    kids = (mantisside(1, -0.75) + mantisside(2, 0.75) +
            [freewheel("rearleft", -0.6, -0.55), freewheel("rearright", 0.6, -0.55),
             part("kit.mantis", "legs", (0, 0.2, 0))])
    return scene(root("mantis", "Mantis", 0.2, (1.0, 0.2, 1.6), [0.25, 0.6, 0.25, 1], kids),
                 ([0, 9, -4], [65, 0, 0]))


def write(name, item):
    with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(item, f, ensure_ascii=False, indent=1)
        f.write("\n")


write("vized", vized())
write("beetle", beetle())
write("mantis", mantis())
