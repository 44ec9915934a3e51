#!/usr/bin/env python3
"""Writes the ready robots' library items in data/parts/ (mbot.mbot): the model from primitives at scale
(1 unit = 10 cm), the device components, the robot component with its references and the monitor panel.
Rerun after changing a layout here.

usage: tools/mkrobots.py [PARTS_DIR]
"""
import json
import os
import sys

parts = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'parts')
MIDDLE = 4
LEFT = 3


def rect(size, pos=(0, 0)):
    return {"type": "eng.ui.RectTransform", "sizeDelta": list(size), "anchoredPosition": list(pos)}


def text(name, value, size, pos, font=12, align=MIDDLE):
    return {"name": name, "components": [rect(size, pos), {"type": "eng.ui.Text", "text": value,
                                                              "fontSize": font, "alignment": align,
                                                              "color": [0.1, 0.1, 0.1, 1]}]}


def image(name, size, pos, color, button=False, active=True, children=None):
    o = {"name": name, "components": [rect(size, pos), {"type": "eng.ui.Image", "color": color}]}
    if button:
        o["components"].append({"type": "eng.ui.Button"})
    if not active:
        o["active"] = False
    if children:
        o["children"] = children
    return o


def scrollbar(name, size, pos):
    return {"name": name,
            "components": [rect(size, pos), {"type": "eng.ui.Image", "color": [0.8, 0.8, 0.8, 1]},
                           {"type": "eng.ui.Scrollbar", "value": 0.5, "size": 0.1, "interactable": False,
                            "handleRect": {"ref": "area/handle", "type": "eng.ui.RectTransform"}}],
            "children": [{"name": "area", "components": [rect(size)],
                          "children": [{"name": "handle",
                                        "components": [rect((0, 0)),
                                                       {"type": "eng.ui.Image", "color": [0.15, 0.15, 0.15, 1]}]}]}]}


def slider(name, size, pos, lo, hi):
    return {"name": name,
            "components": [rect(size, pos),
                           {"type": "eng.ui.Slider", "minValue": lo, "maxValue": hi, "interactable": False,
                            "fillRect": {"ref": "fill", "type": "eng.ui.RectTransform"},
                            "handleRect": {"ref": "handle", "type": "eng.ui.RectTransform"}}],
            "children": [
                {"name": "back", "components": [rect(size), {"type": "eng.ui.Image", "color": [0.8, 0.8, 0.8, 1]}]},
                {"name": "fill", "components": [rect((0, 0)), {"type": "eng.ui.Image", "color": [0.2, 0.6, 0.9, 1]}]},
                {"name": "handle", "components": [rect((8, 0)),
                                                  {"type": "eng.ui.Image", "color": [0.15, 0.15, 0.15, 1]}]}]}


def toggle(name, size, pos, label):
    return {"name": name,
            "components": [rect(size, pos),
                           {"type": "eng.ui.Toggle", "graphic": {"ref": "box/check", "type": "eng.ui.Image"}}],
            "children": [
                {"name": "box", "components": [rect((size[1], size[1]), (-size[0] / 2 + size[1] / 2, 0)),
                                               {"type": "eng.ui.Image", "color": [1, 1, 1, 1]}],
                 "children": [{"name": "check", "components": [rect((size[1] - 6, size[1] - 6)),
                                                                {"type": "eng.ui.Image",
                                                                 "color": [0.1, 0.7, 0.2, 0]}]}]},
                text("label", label, (size[0] - size[1] - 4, size[1]), (size[1] / 2 + 2, 0), 11, LEFT)]}


def ref(path, kind):
    return {"ref": path, "type": kind}


def mat(color, name=None, emission=None):
    m = {"color": color}
    if name:
        m["name"] = name
    if emission:
        m["emissionColor"] = emission
    return m


def shape(name, mesh, pos, scale, color, rotation=None, matname=None, extra=None, children=None):
    o = {"name": name, "position": list(pos), "scale": list(scale),
         "components": [{"type": "eng.MeshFilter", "sharedMesh": mesh},
                        {"type": "eng.MeshRenderer", "sharedMaterial": mat(color, matname)}]}
    if rotation:
        o["rotation"] = list(rotation)
    if extra:
        o["components"] += extra
    if children:
        o["children"] = children
    return o


def modeimages():
    """The manual (orange) and auto (green) mode images, one shown at a time, in every drive panel."""
    return [image("manualimage", (24, 24), (128, 84), [0.9, 0.5, 0.1, 1], button=True, active=False),
            image("autoimage", (24, 24), (128, 84), [0.2, 0.7, 0.3, 1], button=True, active=False)]


# The drive rows' layouts: first bar's y, row step, bar height, text height, link button size.
DRIVE = {"wide": (56, 24, 16, 20, 20), "dash": (60, 20, 14, 20, 18), "codey": (64, 16, 12, 18, 16)}


def driverows(title, layout="wide"):
    """Mode images, title, the two power bars with their values, and the link that ties them."""
    y, dy, bar, th, link = DRIVE[layout]
    return modeimages() + [
        text("title", title, (200, 20), (-40, 84), 14, LEFT),
        text("lefttitle", "L", (20, th), (-138, y)),
        scrollbar("sclm", (200, bar), (-20, y)),
        text("tlm", "0%", (50, th), (118, y)),
        text("righttitle", "R", (20, th), (-138, y - dy)),
        scrollbar("scrm", (200, bar), (-20, y - dy)),
        text("trm", "0%", (50, th), (118, y - dy)),
        image("link", (link, link), (-138, y - 2 * dy), [0.3, 0.5, 0.9, 1], button=True, active=False),
        image("unlink", (link, link), (-138, y - 2 * dy), [0.75, 0.75, 0.75, 1], button=True),
        text("linktitle", "L = R", (80, th), (-84, y - 2 * dy), 11, LEFT),
    ]


def panel(rows, always=None, size=(300, 200)):
    """The monitor panel: child 0 shown while running, child 1 always (no children when always is None)."""
    anytime = {"name": "anytime", "active": False, "components": [rect(size)]}
    if always is not None:
        anytime["children"] = always
    return {"name": "panel", "active": False,
            "components": [rect(size), {"type": "dontsave"}],
            "children": [
                {"name": "whenrun", "active": False, "components": [rect(size)], "children": rows},
                anytime]}


def drivewheel(name, pos, radius, thick, color, mass, axis, force, tyre="tyre", extra=()):
    """A driven wheel: a cylinder turned onto x with its tyre, body and motor hinge on the robot's body."""
    return shape(name, "cylinder", pos, (2 * radius, thick, 2 * radius), color, rotation=(0, 0, 90), extra=[
        {"type": "eng.SphereCollider",
         "sharedMaterial": {"name": tyre, "staticFriction": 1.0, "dynamicFriction": 0.9}},
        {"type": "eng.RigidBody", "mass": mass},
        {"type": "eng.HingeJoint", "axis": list(axis), "connectedBody": ref("..", "eng.RigidBody"),
         "useMotor": True, "motor": {"targetVelocity": 0, "force": force}}] + list(extra))


def caster(name, y, z):
    """A frictionless ball under the body."""
    return {"name": name, "position": [0, y, z], "scale": [0.12, 0.12, 0.12],
            "components": [{"type": "eng.SphereCollider", "radius": 0.5,
                            "sharedMaterial": {"name": "caster", "staticFriction": 0, "dynamicFriction": 0,
                                               "frictionCombine": 2}},
                           {"type": "eng.MeshFilter", "sharedMesh": "sphere"},
                           {"type": "eng.MeshRenderer", "sharedMaterial": mat([0.7, 0.7, 0.7, 1])}]}


def device(devicename, internal, high, body, collider, between=()):
    """The device components of a ready robot's root, before its own components."""
    return [{"type": "midevice", "devicename": devicename},
            {"type": "msystem", "internalname": internal, "ios": "panel", "defaulthigh": high,
             "cansetmove": True, "cansetrotate": True, "playercanselect": True, "playercanmove": True,
             "playercanusescratch": True, "playercanusepython": True, "playercanattachcamera": True},
            {"type": "msubsystem", "internalname": internal},
            {"type": "misubdevice"},
            body, collider] + list(between) + [{"type": "interpretor"}, {"type": "ipython"}]


def marker(name, pos):
    return {"name": name, "position": list(pos)}


WHEEL_RADIUS = 0.32  # units (3.2 cm)


def wheel(name, x):
    return drivewheel(name, (x, -0.1, -0.25), WHEEL_RADIUS, 0.06, [0.12, 0.12, 0.12, 1], 0.1, (0, -1, 0), 10)


def led(name, x):
    return shape(name, "sphere", (x, 0.2, 0.45), (0.12, 0.12, 0.12), [0, 0, 0, 1], children=[
        {"name": "beam", "rotation": [-90, 0, 0],
         "components": [{"type": "eng.LightBeam", "color": [0, 0, 0, 1], "spotAngle": 30, "intensity": 1}]}])


def mbotpanel():
    """Child 0 shown while running (mode images first), child 1 always."""
    rows = [
        *driverows("mBot"),
        text("ustitle", "US", (30, 20), (-133, -18)),
        slider("usdistance", (160, 14), (-30, -18), 0, 400),
        text("textdistance", "400 cm", (70, 20), (108, -18)),
        text("linetitle", "Line", (40, 20), (-128, -44)),
        image("llineback", (24, 16), (-80, -44), [0.2, 0.2, 0.2, 1],
              children=[image("llinesensor", (20, 12), (0, 0), [1, 1, 1, 1], active=False)]),
        image("rlineback", (24, 16), (-50, -44), [0.2, 0.2, 0.2, 1],
              children=[image("rlinesensor", (20, 12), (0, 0), [1, 1, 1, 1], active=False)]),
        text("ledtitle", "LED", (40, 20), (0, -44)),
        image("lled", (24, 16), (40, -44), [0, 0, 0, 1]),
        image("rled", (24, 16), (70, -44), [0, 0, 0, 1]),
    ]
    always = [
        text("colortitle", "Couleur", (80, 20), (-100, -72), 11, LEFT),
        image("bodycolor", (40, 18), (-30, -72), [0.1, 0.45, 0.85, 1], button=True),
        toggle("linesensorinvertedtoggle", (120, 18), (70, -72), "Ligne inversée"),
    ]
    return panel(rows, always)


def mbot():
    P = "panel/whenrun/"
    A = "panel/anytime/"
    return {
        "name": "mbot",
        "components": device("mBot", "mbot.mbot", 0.42,
                             {"type": "eng.RigidBody", "mass": 1},
                             {"type": "eng.BoxCollider", "size": [1.0, 0.3, 1.3], "center": [0, 0.1, 0]}) + [
            {"type": "mbot",
             "whenrun": "panel/whenrun", "anytime": "panel/anytime",
             "manualimage": P + "manualimage", "autoimage": P + "autoimage",
             "sclm": ref(P + "sclm", "eng.ui.Scrollbar"), "scrm": ref(P + "scrm", "eng.ui.Scrollbar"),
             "tlm": ref(P + "tlm", "eng.ui.Text"), "trm": ref(P + "trm", "eng.ui.Text"),
             "link": P + "link", "unlink": P + "unlink",
             "bodycolor": ref(A + "bodycolor", "eng.ui.Image"),
             "lwheel": ref("leftwheel", "eng.HingeJoint"), "rwheel": ref("rightwheel", "eng.HingeJoint"),
             "us": ref("us", "mbotussensor"), "ls": ref("ls", "mbotlinesensor"),
             "ledr": ref("ledr", "eng.MeshRenderer"), "ledl": ref("ledl", "eng.MeshRenderer"),
             "vlr": ref("ledr/beam", "eng.LightBeam"), "vll": ref("ledl/beam", "eng.LightBeam"),
             "lled": ref(P + "lled", "eng.ui.Image"), "rled": ref(P + "rled", "eng.ui.Image"),
             "usdistance": ref(P + "usdistance", "eng.ui.Slider"),
             "textdistance": ref(P + "textdistance", "eng.ui.Text"),
             "rlinesensor": P + "rlineback/rlinesensor", "llinesensor": P + "llineback/llinesensor",
             "linesensorinvertedtoggle": ref(A + "linesensorinvertedtoggle", "eng.ui.Toggle")},
        ],
        "children": [
            shape("shape", "cube", (0, 0.1, 0), (1.0, 0.3, 1.3), [0.1, 0.45, 0.85, 1], matname="body"),
            shape("board", "cube", (0, 0.27, -0.05), (0.8, 0.04, 0.9), [0.1, 0.5, 0.2, 1]),
            wheel("rightwheel", 0.6),
            wheel("leftwheel", -0.6),
            {"name": "caster", "position": [0, -0.32, 0.45],
             "components": [{"type": "eng.SphereCollider", "radius": 0.5,
                             "sharedMaterial": {"name": "caster", "staticFriction": 0, "dynamicFriction": 0,
                                                "frictionCombine": 2}},
                            {"type": "eng.MeshFilter", "sharedMesh": "sphere"},
                            {"type": "eng.MeshRenderer", "sharedMaterial": mat([0.7, 0.7, 0.7, 1])}],
             "scale": [0.2, 0.2, 0.2]},
            {"name": "us", "components": [{"type": "mbotussensor", "gref1": "gref1", "gref2": "gref2"}],
             "children": [
                 shape("eyer", "cylinder", (0.2, 0.1, 0.68), (0.22, 0.04, 0.22), [0.85, 0.85, 0.85, 1],
                       rotation=(90, 0, 0)),
                 shape("eyel", "cylinder", (-0.2, 0.1, 0.68), (0.22, 0.04, 0.22), [0.85, 0.85, 0.85, 1],
                       rotation=(90, 0, 0)),
                 marker("gref1", (0, 0.1, 0.71)),
                 marker("gref2", (0, 0.1, 1.71))]},
            {"name": "ls", "components": [{"type": "mbotlinesensor", "grref1": "grref1", "grref2": "grref2",
                                           "glref1": "glref1", "glref2": "glref2"}],
             "children": [marker("grref1", (0.1, -0.05, 0.55)), marker("grref2", (0.1, -1.05, 0.55)),
                          marker("glref1", (-0.1, -0.05, 0.55)), marker("glref2", (-0.1, -1.05, 0.55))]},
            led("ledr", 0.25),
            led("ledl", -0.25),
            mbotpanel(),
        ],
    }


MINI_WHEEL = 0.2  # units (2 cm)


def minipanel():
    rows = [
        *driverows("Minibot"),
        text("proxtitle", "Proximité", (80, 20), (-100, -18), 11, LEFT),
        image("proxback", (24, 16), (-40, -18), [0.2, 0.2, 0.2, 1],
              children=[image("proxsensor", (20, 12), (0, 0), [1, 0.6, 0.1, 1], active=False)]),
        text("ledtitle", "Lumière", (60, 20), (20, -18), 11, LEFT),
        image("led", (24, 16), (70, -18), [0, 0, 0, 1]),
    ]
    return panel(rows)


def miniwheel(name, x):
    # Mounted the other way round from the mBot's: a positive power is a negative target velocity.
    return drivewheel(name, (x, -0.05, 0), MINI_WHEEL, 0.04, [0.12, 0.12, 0.12, 1], 0.05, (0, 1, 0), 5)


def minibot():
    P = "panel/whenrun/"
    return {
        "name": "minibot",
        "components": device("Minibot", "robot.minibot", 0.25,
                             {"type": "eng.RigidBody", "mass": 0.4},
                             {"type": "eng.BoxCollider", "size": [0.5, 0.25, 0.7], "center": [0, 0.05, 0]}) + [
            {"type": "ruveviz",
             "whenrun": "panel/whenrun", "manualimage": P + "manualimage", "autoimage": P + "autoimage",
             "sclm": ref(P + "sclm", "eng.ui.Scrollbar"), "scrm": ref(P + "scrm", "eng.ui.Scrollbar"),
             "tlm": ref(P + "tlm", "eng.ui.Text"), "trm": ref(P + "trm", "eng.ui.Text"),
             "link": P + "link", "unlink": P + "unlink",
             "lwheel": ref("leftwheel", "eng.HingeJoint"), "rwheel": ref("rightwheel", "eng.HingeJoint"),
             "bodyled": ref("shape", "eng.MeshRenderer"), "mbc": ref("detector", "minibotcollider"),
             "led": ref(P + "led", "eng.ui.Image"), "proxsensor": P + "proxback/proxsensor"},
        ],
        "children": [
            shape("shape", "cube", (0, 0.05, 0), (0.5, 0.25, 0.7), [0.85, 0.85, 0.9, 1], matname="body"),
            shape("eye", "cube", (0, 0.08, 0.36), (0.3, 0.08, 0.02), [0.1, 0.1, 0.1, 1]),
            miniwheel("rightwheel", 0.3),
            miniwheel("leftwheel", -0.3),
            caster("casterfront", -0.19, 0.28),
            caster("casterback", -0.19, -0.28),
            {"name": "detector", "position": [0, 0.05, 0.95],
             "components": [{"type": "eng.BoxCollider", "isTrigger": True, "size": [0.5, 0.3, 1.2]},
                            {"type": "minibotcollider"}]},
            minipanel(),
        ],
    }


DASH_WHEEL = 0.25  # units (2.5 cm)


def dashpanel():
    rows = [
        *driverows("Dash", "dash"),
        text("headtitle", "Tête", (40, 20), (-128, 0), 11, LEFT),
        scrollbar("sch", (180, 14), (-20, 0)),
        text("th", "0°", (50, 20), (118, 0)),
        text("eyetitle", "Oeil", (40, 20), (-128, -20), 11, LEFT),
        scrollbar("sce", (180, 14), (-20, -20)),
        text("te", "0", (50, 20), (118, -20)),
        text("ustitle", "Dist.", (40, 20), (-128, -42), 11, LEFT),
        slider("usdistance", (160, 12), (-30, -42), 0, 400),
        text("textdistance", "400 cm", (70, 20), (108, -42)),
    ]
    return panel(rows)


def dashwheel(name, x):
    return drivewheel(name, (x, -0.15, 0), DASH_WHEEL, 0.06, [0.15, 0.15, 0.15, 1], 0.08, (0, -1, 0), 10)


def dash():
    P = "panel/whenrun/"
    # The eye: twelve segments in a ring on the head's front, segment 0 at the bottom.
    import math
    segments = []
    for k in range(12):
        a = math.radians(-90 + 30 * k)
        segments.append({"name": "s%d" % k, "active": False,
                         "position": [0.13 * math.cos(a), 0.13 * math.sin(a), 0.36], "scale": [0.05, 0.05, 0.02],
                         "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"},
                                        {"type": "eng.MeshRenderer",
                                         "sharedMaterial": {"color": [1, 1, 1, 1], "emissionColor": [0.8, 0.9, 1, 1]}}]})
    return {
        "name": "dash",
        "components": device("Dash", "robot.dash", 0.4,
                             {"type": "eng.RigidBody", "mass": 0.8},
                             {"type": "eng.BoxCollider", "size": [0.8, 0.5, 0.8], "center": [0, 0.05, 0]}) + [
            {"type": "dashanddot",
             "manualimage": P + "manualimage", "autoimage": P + "autoimage",
             "whenrun": "panel/whenrun", "anytime": "panel/anytime",
             "sclm": ref(P + "sclm", "eng.ui.Scrollbar"), "scrm": ref(P + "scrm", "eng.ui.Scrollbar"),
             "tlm": ref(P + "tlm", "eng.ui.Text"), "trm": ref(P + "trm", "eng.ui.Text"),
             "link": P + "link", "unlink": P + "unlink",
             "usdistance": ref(P + "usdistance", "eng.ui.Slider"), "textdistance": ref(P + "textdistance", "eng.ui.Text"),
             "lwheel": ref("leftwheel", "eng.HingeJoint"), "rwheel": ref("rightwheel", "eng.HingeJoint"),
             "sensor": ref("sensor", "dashdotsensor"), "head": ref("head", "dashanddothead"),
             "eyes": ref("head", "dashdoteyes"),
             "sch": ref(P + "sch", "eng.ui.Scrollbar"), "sce": ref(P + "sce", "eng.ui.Scrollbar"),
             "th": ref(P + "th", "eng.ui.Text"), "te": ref(P + "te", "eng.ui.Text"),
             "rbs": [ref(".", "eng.RigidBody"), ref("leftwheel", "eng.RigidBody"), ref("rightwheel", "eng.RigidBody")]},
        ],
        "children": [
            shape("shape", "cube", (0, 0.05, 0), (0.8, 0.5, 0.8), [0.15, 0.5, 0.9, 1], matname="body"),
            dashwheel("rightwheel", 0.5),
            dashwheel("leftwheel", -0.5),
            caster("casterfront", -0.338, 0.3),
            caster("casterback", -0.338, -0.3),
            {"name": "head", "position": [0, 0.62, 0],
             "components": [{"type": "dashanddothead", "hspeed": 5},
                            {"type": "dashdoteyes", "eyes": ["eye/s%d" % k for k in range(12)]}],
             "children": [shape("ball", "sphere", (0, 0, 0), (0.7, 0.7, 0.7), [0.2, 0.55, 0.95, 1], matname="body"),
                          {"name": "eye", "children": segments}]},
            {"name": "sensor", "components": [{"type": "dashdotsensor", "gref1": "gref1", "gref2": "gref2"}],
             "children": [shape("window", "cube", (0, 0.05, 0.4), (0.4, 0.12, 0.02), [0.1, 0.1, 0.1, 1]),
                          marker("gref1", (0, 0.05, 0.42)), marker("gref2", (0, 0.05, 1.42))]},
            dashpanel(),
        ],
    }


CODEY_ROLLER = 0.15  # units (1.5 cm)


def inputfield(name, size, pos):
    return {"name": name,
            "components": [rect(size, pos), {"type": "eng.ui.Image", "color": [1, 1, 1, 1]},
                           {"type": "eng.ui.InputField", "interactable": False,
                            "textComponent": ref("Text", "eng.ui.Text")}],
            "children": [text("Text", "", (size[0] - 8, size[1]), (0, 0), 11, LEFT)]}


def codeypanel():
    rows = [
        *driverows("Codey Rocky", "codey"),
        text("ledtitle", "LED R V B", (80, 18), (40, 32), 11, LEFT),
        scrollbar("sledr", (50, 10), (-115, 14)),
        scrollbar("sledg", (50, 10), (-60, 14)),
        scrollbar("sledb", (50, 10), (-5, 14)),
        inputfield("matrixtext", (100, 18), (90, 14)),
        text("irtitle", "IR", (30, 16), (-133, -4), 11),
        slider("sir", (120, 10), (-55, -4), 0, 40),
        text("tir", "0/100 : 40.00 cm", (120, 16), (80, -4), 11, LEFT),
        text("ltitle", "Lum.", (30, 16), (-133, -20), 11),
        slider("sl", (120, 10), (-55, -20), 0, 100),
        text("tl", "0/100", (120, 16), (80, -20), 11, LEFT),
        text("rtitle", "R", (30, 16), (-133, -36), 11),
        slider("sr", (120, 10), (-55, -36), 0, 255),
        text("tr", "0/255", (120, 16), (80, -36), 11, LEFT),
        text("gtitle", "V", (30, 16), (-133, -52), 11),
        slider("sg", (120, 10), (-55, -52), 0, 255),
        text("tg", "0/255", (120, 16), (80, -52), 11, LEFT),
        text("btitle", "B", (30, 16), (-133, -68), 11),
        slider("sb", (120, 10), (-55, -68), 0, 255),
        text("tb", "0/255", (120, 16), (80, -68), 11, LEFT),
    ]
    always = [
        text("dialtitle", "Capteur", (60, 18), (-110, -92), 11, LEFT),
        {"name": "dial",
         "components": [rect((44, 44), (-40, -92)), {"type": "eng.ui.Image", "color": [0.8, 0.8, 0.8, 1]},
                        {"type": "eng.widgets.RadialSlider", "minValue": -10, "maxValue": 100, "value": 0,
                         "knob": ref("knob", "eng.ui.RectTransform")}],
         "children": [{"name": "knob", "components": [rect((8, 8)),
                                                       {"type": "eng.ui.Image", "color": [0.2, 0.5, 0.9, 1]}]}]},
    ]
    return panel(rows, always, size=(300, 240))


def roller(name, x, z, right):
    return drivewheel(name, (x, -0.2, z), CODEY_ROLLER, 0.05, [0.2, 0.2, 0.22, 1], 0.05, (0, -1, 0), 1,
                      tyre="tread", extra=[{"type": "cylinder", "isright": 1 if right else 0, "vals": ref("..", "values")}])


def codey():
    P = "panel/whenrun/"
    A = "panel/anytime/"
    rollers = []
    names = []
    for side, x in (("r", 0.42), ("l", -0.42)):
        for k, z in enumerate((0.3, 0.0, -0.3)):
            n = "roller%s%d" % (side, k + 1)
            names.append(n)
            rollers.append(roller(n, x, z, side == "r"))
    # The matrix: a model LED cloned 16 x 8 at spacex/spacey in the matrix's space (scaled 10: 4 mm a LED).
    ledmat = {"name": "matrix", "position": [0, 0.42, 0.315], "rotation": [-90, 0, 0], "scale": [10, 10, 10],
              "components": [{"type": "ledmatrix", "ledmodel": "ledmodel", "spacex": 0.004, "spacey": 0.004,
                              "CD": ref("..", "codeyrocky")}],
              "children": [{"name": "ledmodel", "position": [0.030, 0, 0.014], "scale": [0.0032, 0.001, 0.0032],
                            "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"},
                                           {"type": "eng.MeshRenderer",
                                            "sharedMaterial": {"color": [0.75, 0.9, 1, 1],
                                                               "emissionColor": [0.5, 0.8, 1, 1]}}]}]}
    return {
        "name": "codey",
        "components": device("Codey Rocky", "robot.codeyrocky", 0.35,
                             {"type": "eng.RigidBody", "mass": 0.6},
                             {"type": "eng.BoxCollider", "size": [0.7, 0.3, 0.9], "center": [0, 0.0, 0]}) + [
            {"type": "values"},
            {"type": "codeyrocky",
             "ledmat": ref("matrix", "ledmatrix"), "psensor": ref("sensor", "processsensor"),
             "val": ref(".", "values"), "led": ref("head/indicator", "eng.LineRenderer"),
             "cylinders": names,
             "radialsliderrotatesensors": ref(A + "dial", "eng.widgets.RadialSlider"),
             "manualimage": P + "manualimage", "autoimage": P + "autoimage",
             "whenrun": "panel/whenrun", "anytime": "panel/anytime",
             "sclm": ref(P + "sclm", "eng.ui.Scrollbar"), "scrm": ref(P + "scrm", "eng.ui.Scrollbar"),
             "tlm": ref(P + "tlm", "eng.ui.Text"), "trm": ref(P + "trm", "eng.ui.Text"),
             "sledr": ref(P + "sledr", "eng.ui.Scrollbar"), "sledg": ref(P + "sledg", "eng.ui.Scrollbar"),
             "sledb": ref(P + "sledb", "eng.ui.Scrollbar"), "matrixtext": ref(P + "matrixtext", "eng.ui.InputField"),
             "sir": ref(P + "sir", "eng.ui.Slider"), "sl": ref(P + "sl", "eng.ui.Slider"),
             "sr": ref(P + "sr", "eng.ui.Slider"), "sg": ref(P + "sg", "eng.ui.Slider"),
             "sb": ref(P + "sb", "eng.ui.Slider"),
             "tir": ref(P + "tir", "eng.ui.Text"), "tl": ref(P + "tl", "eng.ui.Text"),
             "tr": ref(P + "tr", "eng.ui.Text"), "tg": ref(P + "tg", "eng.ui.Text"), "tb": ref(P + "tb", "eng.ui.Text"),
             "link": P + "link", "unlink": P + "unlink"},
        ],
        "children": [
            shape("rocky", "cube", (0, 0.0, 0), (0.7, 0.3, 0.9), [0.95, 0.55, 0.1, 1], matname="body"),
            {"name": "head", "position": [0, 0.4, 0],
             "children": [
                 shape("codeybody", "cube", (0, 0, 0), (0.8, 0.5, 0.6), [0.95, 0.95, 0.97, 1]),
                 shape("screen", "cube", (0, 0.02, 0.302), (0.7, 0.38, 0.01), [0.05, 0.05, 0.08, 1]),
                 {"name": "indicator", "position": [0, 0.26, 0],
                  "components": [{"type": "eng.LineRenderer", "useWorldSpace": False, "startWidth": 0.08,
                                  "endWidth": 0.08, "positions": [[-0.2, 0, 0], [0.2, 0, 0]],
                                  "startColor": [0, 0, 0, 1], "endColor": [0, 0, 0, 1],
                                  "sharedMaterial": {"color": [0, 0, 0, 1]}}]}]},
            ledmat,
            {"name": "sensor", "components": [{"type": "processsensor", "gref1": "sensorbody/gref1",
                                               "gref2": "sensorbody/gref2", "sensorcylinder": "sensorbody",
                                               "radialsliderrotatesensors":
                                                   ref("../" + A + "dial", "eng.widgets.RadialSlider")}],
             "children": [{"name": "sensorbody", "position": [0, -0.05, 0.47],
                           "children": [shape("lens", "cylinder", (0, 0, 0), (0.16, 0.02, 0.16), [0.1, 0.1, 0.1, 1],
                                              rotation=(90, 0, 0)),
                                        marker("gref1", (0, 0, 0.02)), marker("gref2", (0, 0, 1.02))]}]},
        ] + rollers + [codeypanel()],
    }


def joystick(name, pos, d=56):
    return {"name": name,
            "components": [rect((d, d), pos), {"type": "eng.ui.Image", "color": [0.78, 0.8, 0.85, 1]},
                           {"type": "eng.widgets.Joystick"}],
            "children": [{"name": "knob", "components": [rect((d * 0.4, d * 0.4)),
                                                          {"type": "eng.ui.Image", "color": [0.2, 0.45, 0.9, 1]}]}]}


def tellopanel():
    rows = [
        *modeimages(),
        text("title", "Tello", (200, 20), (-40, 84), 14, LEFT),
        text("hightitle", "Alt.", (40, 16), (-128, 62), 11, LEFT),
        text("high", "0.00m, 0.00m/s", (150, 16), (-20, 62), 11, LEFT),
        text("rottitle", "Cap", (40, 16), (-128, 46), 11, LEFT),
        text("rot", "0deg", (150, 16), (-20, 46), 11, LEFT),
        text("lrtitle", "X", (40, 16), (-128, 30), 11, LEFT),
        text("lr", "0.00m, 0.00m/s", (150, 16), (-20, 30), 11, LEFT),
        text("bftitle", "Z", (40, 16), (-128, 14), 11, LEFT),
        text("bf", "0.00m, 0.00m/s", (150, 16), (-20, 14), 11, LEFT),
        text("mptitle", "Pad", (40, 16), (90, 46), 11, LEFT),
        text("detectedmp", "", (30, 16), (125, 46), 11, LEFT),
        image("tovisu", (20, 12), (125, 62), [0.35, 0.35, 0.35, 1]),
        {"name": "dd", "components": [rect((300, 90), (0, -50))], "children": [
            {"name": "actionuis", "active": False, "components": [rect((300, 90))], "children": [
                joystick("updown", (-110, 0)),
                joystick("rotate", (-40, 0)),
                joystick("move", (30, 0)),
                slider("levelslider", (10, 60), (72, 0), 0, 100),
                slider("turnslider", (10, 60), (86, 0), -360, 360),
                image("to", (30, 18), (118, 20), [0.8, 0.8, 0.8, 1], button=True),
                text("totitle", "On/Off", (50, 14), (118, 4), 10),
                inputfield("fb", (40, 16), (110, -16)),
                inputfield("rl", (40, 16), (110, -34)),
            ]}]},
        {"name": "progmp", "active": False, "components": [rect((10, 10), (0, 0))]},
    ]
    always = [
        text("colortitle", "Couleur", (80, 20), (-100, -100), 11, LEFT),
        image("bodycolor", (40, 18), (-30, -100), [0.9, 0.9, 0.92, 1], button=True),
    ]
    return panel(rows, always, size=(300, 230))


def tello():
    P = "panel/whenrun/"
    A = "panel/dd/actionuis/" if False else P + "dd/actionuis/"
    corners = [(0.42, 0.42), (-0.42, 0.42), (-0.42, -0.42), (0.42, -0.42)]  # rotors 0..3, 0 and 2 turn one way
    rotors, motors, arms = [], [], []
    for i, (rx, rz) in enumerate(corners):
        rotors.append({"name": "h%d" % i, "position": [rx, 0.12, rz],
                       "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"},
                                      {"type": "eng.MeshRenderer", "sharedMaterial": mat([0.15, 0.15, 0.15, 1])}],
                       "scale": [0.45, 0.01, 0.05],
                       "children": []})
        rotors.append({"name": "rh%d" % i, "active": False, "position": [rx, 0.125, rz], "scale": [0.45, 0.005, 0.45],
                       "components": [{"type": "eng.MeshFilter", "sharedMesh": "cylinder"},
                                      {"type": "eng.MeshRenderer",
                                       "sharedMaterial": {"color": [0.6, 0.6, 0.65, 0.35], "name": "blur"}}]})
        arms.append(shape("arm%d" % i, "cube", (rx / 2, 0.05, rz / 2), (0.06, 0.05, 0.62), [0.85, 0.85, 0.88, 1],
                          rotation=(0, 45 if rx * rz > 0 else -45, 0)))
        arms.append(shape("guard%d" % i, "cylinder", (rx, 0.06, rz), (0.5, 0.03, 0.5), [0.9, 0.9, 0.92, 1]))
        motors.append({"name": "motor%d" % i, "position": [rx, 0.1, rz],
                       "components": [{"type": "drone", "forcePosition": [0, 0, 0]}]})
    sub = {"name": "subdrone", "children": [
        shape("shape", "cube", (0, 0.05, 0), (0.45, 0.18, 0.6), [0.92, 0.92, 0.94, 1], matname="body"),
        shape("camera", "cube", (0, 0.05, 0.31), (0.12, 0.08, 0.02), [0.05, 0.05, 0.05, 1]),
    ] + arms + rotors}
    return {
        "name": "tello",
        # Rotations about x and z frozen: the drone stays level (its shell tilts to show the thrust).
        "components": device("Tello", "robot.tello", 0.3,
                             {"type": "eng.RigidBody", "mass": 1, "constraints": 80, "drag": 0, "angularDrag": 0.05},
                             {"type": "eng.BoxCollider", "size": [1.3, 0.4, 1.3], "center": [0, -0.095, 0]},
                             between=[{"type": "eng.AudioSource", "loop": True, "playOnAwake": False, "volume": 0.4}]) + [
            {"type": "dronemanage",
             "h": ["subdrone/h%d" % i for i in range(4)], "rh": ["subdrone/rh%d" % i for i in range(4)],
             "motors": [ref("motor%d" % i, "drone") for i in range(4)],
             "audios": ref(".", "eng.AudioSource"), "subdrone": "subdrone",
             "pid": {"pFactor": 40, "iFactor": 0, "dFactor": 100},
             "pidrotation": {"pFactor": 0.65, "iFactor": 0, "dFactor": 0.22},
             "pidx": {"pFactor": 4, "iFactor": 0, "dFactor": 4},
             "pidz": {"pFactor": 4, "iFactor": 0, "dFactor": 4},
             "updown": ref(A + "updown", "eng.widgets.Joystick"), "rotate": ref(A + "rotate", "eng.widgets.Joystick"),
             "move": ref(A + "move", "eng.widgets.Joystick"),
             "levelslider": ref(A + "levelslider", "eng.ui.Slider"), "turnslider": ref(A + "turnslider", "eng.ui.Slider"),
             "fb": ref(A + "fb", "eng.ui.InputField"), "rl": ref(A + "rl", "eng.ui.InputField"),
             "high": ref(P + "high", "eng.ui.Text"), "rot": ref(P + "rot", "eng.ui.Text"),
             "lr": ref(P + "lr", "eng.ui.Text"), "bf": ref(P + "bf", "eng.ui.Text"),
             "to": ref(A + "to", "eng.ui.Image"), "tovisu": ref(P + "tovisu", "eng.ui.Image"),
             "itakeoff": A + "to", "dd": P + "dd", "progmp": P + "progmp",
             "mpd": ref("detector", "mpdetector")},
            {"type": "tellodrone",
             "whenrun": "panel/whenrun", "anytime": "panel/anytime",
             "manualimage": P + "manualimage", "autoimage": P + "autoimage",
             "bodycolor": ref("panel/anytime/bodycolor", "eng.ui.Image"),
             "DM": ref(".", "dronemanage"), "actionuis": A[:-1]},
        ],
        "children": [sub] + motors + [
            {"name": "detector", "position": [0, -6.3, 0],
             "components": [{"type": "eng.BoxCollider", "isTrigger": True, "size": [0.4, 12, 0.4]},
                            {"type": "mpdetector", "detectedmp": ref("../" + P + "detectedmp", "eng.ui.Text")}]},
            tellopanel(),
        ],
    }


AANDD_WHEEL = 0.3  # units (3 cm)


def aanddpanel():
    rows = [
        *driverows("Anges et démons"),
        image("fire", (70, 22), (90, 8), [0.85, 0.25, 0.2, 1], button=True,
              children=[text("firetext", "Feu", (70, 22), (0, 0), 12)]),
        text("etitle", "Ennemi", (60, 20), (-110, -20), 11, LEFT),
        slider("edistance", (120, 12), (-10, -20), 0, 400),
        text("textedistance", "400 cm", (70, 20), (108, -20)),
        text("netitle", "Autre", (60, 20), (-110, -44), 11, LEFT),
        slider("nedistance", (120, 12), (-10, -44), 0, 400),
        text("textnedistance", "400 cm", (70, 20), (108, -44)),
    ]
    return panel(rows)


def aanddwheel(name, x, axis):
    # The drive gives the right hinge -2 x power and the left one 2 x power: the right one is mounted mirrored.
    return drivewheel(name, (x, -0.15, 0), AANDD_WHEEL, 0.06, [0.15, 0.12, 0.12, 1], 0.1, axis, 10)


def aandd():
    P = "panel/whenrun/"
    ball = {"name": "ball", "position": [0.0, 0.55, 0],
            "components": [{"type": "eng.MeshFilter", "sharedMesh": "sphere"},
                           {"type": "eng.MeshRenderer", "sharedMaterial": mat([0.95, 0.8, 0.1, 1])},
                           {"type": "eng.SphereCollider", "radius": 0.5},
                           {"type": "eng.RigidBody", "mass": 0.05, "isKinematic": True},
                           {"type": "aanddprojectile"}],
            "scale": [0.16, 0.16, 0.16]}
    # The arm swings about its local z: -90 lies along -x, the throw goes towards its right (+x at 0).
    larm = {"name": "larm", "rotation": [0, 0, -90],
            "children": [shape("stick", "cube", (0, 0.3, 0), (0.06, 0.6, 0.06), [0.6, 0.6, 0.65, 1]),
                         {"name": "launcher", "components": [
                             {"type": "aandlaunch", "projectile": "ball", "projectileSpeed": 60,
                              "projectilesparents": "../../../../projectiles"}],
                          "children": [ball]}]}
    rarm = {"name": "rarm", "position": [0.45, 0.25, 0],
            "children": [shape("stick", "cube", (0, 0.2, 0), (0.06, 0.4, 0.06), [0.6, 0.6, 0.65, 1])]}
    torso = {"name": "torso", "position": [0, 0.35, 0],
             "children": [shape("chest", "cube", (0, 0.15, 0), (0.7, 0.4, 0.5), [0.8, 0.2, 0.25, 1], matname="body"),
                          shape("head", "sphere", (0, 0.48, 0), (0.3, 0.3, 0.3), [0.95, 0.85, 0.75, 1]),
                          # The arm swings about its local z, which the mount turns to the robot's x: the throw
                          # goes forward.
                          {"name": "larmmount", "position": [-0.45, 0.25, 0], "rotation": [0, -90, 0],
                           "children": [larm]},
                          rarm]}
    return {
        "name": "aandd",
        "components": device("Anges et démons", "robot.aandd", 0.45,
                             {"type": "eng.RigidBody", "mass": 1},
                             {"type": "eng.BoxCollider", "size": [0.8, 0.3, 1.0], "center": [0, 0.0, 0]}) + [
            {"type": "Driving", "hjr": ref("rightwheel", "eng.HingeJoint"), "hjl": ref("leftwheel", "eng.HingeJoint")},
            {"type": "angelanddemon",
             "se": ref("sensors/enemy", "Angelanddemonussensor"), "sne": ref("sensors/other", "Angelanddemonussensor"),
             "driving": ref(".", "Driving"), "launch": ref("torso/larmmount/larm/launcher", "aandlaunch"),
             "projectilesparents": "projectiles",
             "hjs": [ref("rightwheel", "eng.HingeJoint"), ref("leftwheel", "eng.HingeJoint")],
             "gsavepos": ["rightwheel", "leftwheel", "torso", "torso/larmmount/larm", "torso/rarm"],
             "torso": "torso", "larm": "torso/larmmount/larm", "rarm": "torso/rarm", "lwheel": "leftwheel", "rwheel": "rightwheel",
             "sclm": ref(P + "sclm", "eng.ui.Scrollbar"), "scrm": ref(P + "scrm", "eng.ui.Scrollbar"),
             "tlm": ref(P + "tlm", "eng.ui.Text"), "trm": ref(P + "trm", "eng.ui.Text"),
             "edistance": ref(P + "edistance", "eng.ui.Slider"), "nedistance": ref(P + "nedistance", "eng.ui.Slider"),
             "textedistance": ref(P + "textedistance", "eng.ui.Text"),
             "textnedistance": ref(P + "textnedistance", "eng.ui.Text"),
             "fire": P + "fire", "link": P + "link", "unlink": P + "unlink",
             "manualimage": P + "manualimage", "autoimage": P + "autoimage", "whenrun": "panel/whenrun"},
        ],
        "children": [
            shape("shape", "cube", (0, 0.0, 0), (0.8, 0.3, 1.0), [0.25, 0.25, 0.3, 1]),
            aanddwheel("rightwheel", 0.5, [0, 1, 0]),
            aanddwheel("leftwheel", -0.5, [0, -1, 0]),
            caster("casterfront", -0.37, 0.38),
            caster("casterback", -0.37, -0.38),
            torso,
            {"name": "projectiles"},
            # The enemy sensor sees layer 9 (robots of the other side), the other sensor layer 0.
            {"name": "sensors", "children": [
                {"name": "enemy", "components": [{"type": "Angelanddemonussensor", "gref1": "g1", "gref2": "g2",
                                                   "layermask": 512}],
                 "children": [marker("g1", (0, 0.05, 0.52)), marker("g2", (0, 0.05, 1.52))]},
                {"name": "other", "components": [{"type": "Angelanddemonussensor", "gref1": "g1", "gref2": "g2",
                                                   "layermask": 1}],
                 "children": [marker("g1", (0, -0.05, 0.52)), marker("g2", (0, -0.05, 1.52))]}]},
            aanddpanel(),
        ],
    }


def write(name, item):
    path = os.path.join(parts, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(item, f, ensure_ascii=False, indent=1)
        f.write("\n")


write("mbot.mbot", mbot())
write("robot.minibot", minibot())
write("robot.dash", dash())
write("robot.codeyrocky", codey())
write("robot.tello", tello())
write("robot.aandd", aandd())
