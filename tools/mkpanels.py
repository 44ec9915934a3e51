#!/usr/bin/env python3
"""Writes the I/O panels of the brick and sensor items in data/parts/ (lego.ev3brick, lego.ev4brick and the
eight sensor.* items): the bricks carry the device panel with one row per port, the sensors their row
template. Rerun after changing a layout here; the rest of each item is kept as it stands.

usage: tools/mkpanels.py [PARTS_DIR]
"""
import json
import os
import sys

parts = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'parts')
GREY = [0.5, 0.5, 0.5, 0.5]
MIDDLE = 4  # text alignment: middle centre


def rect(size, pos=(0, 0)):
    return {"type": "eng.ui.RectTransform", "sizeDelta": list(size), "anchoredPosition": list(pos)}


def text(name, value, size, pos, font=12, align=MIDDLE):
    return {"name": name, "components": [rect(size, pos), {"type": "eng.ui.Text", "text": value,
                                                              "fontSize": font, "alignment": align}]}


def cell(name, size, pos, value="", font=11):
    """A coloured background (the image the brick tints) holding its value text."""
    return {"name": name, "components": [rect(size, pos), {"type": "eng.ui.Image", "color": GREY}],
            "children": [text("value", value, size, (0, 0), font)]}


def slider(name, size, pos, lo, hi):
    return {"name": name,
            "components": [rect(size, pos),
                           {"type": "eng.ui.Slider", "minValue": lo, "maxValue": hi, "interactable": False,
                            "fillRect": {"ref": "fill", "type": "eng.ui.RectTransform"},
                            "handleRect": {"ref": "handle", "type": "eng.ui.RectTransform"}}],
            "children": [
                {"name": "back", "components": [rect(size), {"type": "eng.ui.Image", "color": [0.8, 0.8, 0.8, 1]}]},
                # The slider stretches its fill and handle over its height: no extra height here.
                {"name": "fill", "components": [rect((0, 0)),
                                                {"type": "eng.ui.Image", "color": [0.2, 0.6, 0.9, 1]}]},
                {"name": "handle", "components": [rect((8, 0)),
                                                  {"type": "eng.ui.Image", "color": [0.15, 0.15, 0.15, 1]}]}]}


def toggle(name, size, pos):
    return {"name": name,
            "components": [rect(size, pos),
                           {"type": "eng.ui.Toggle", "interactable": False,
                            "graphic": {"ref": "box/check", "type": "eng.ui.Image"}}],
            "children": [
                {"name": "box", "components": [rect((size[1], size[1]), (-size[0] / 2 + size[1] / 2, 0)),
                                               {"type": "eng.ui.Image", "color": [1, 1, 1, 1]}],
                 "children": [{"name": "check", "components": [rect((size[1] - 6, size[1] - 6)),
                                                                {"type": "eng.ui.Image",
                                                                 "color": [0.1, 0.7, 0.2, 1]}]}]}]}


def modeimages():
    """The device panel's first two rows: the manual and the auto mode images (the stub reads them by place)."""
    return [
        {"name": "manualimage", "active": False,
         "components": [rect((24, 24), (128, 84)), {"type": "eng.ui.Image", "color": [0.9, 0.5, 0.1, 1]}]},
        {"name": "autoimage", "active": False,
         "components": [rect((24, 24), (128, 84)), {"type": "eng.ui.Image", "color": [0.2, 0.7, 0.3, 1]}]},
    ]


def devicepanel(rows):
    return {"name": "panel", "active": False,
            "components": [rect((300, 200)), {"type": "dontsave"}],
            "children": [
                {"name": "whenrun", "active": False, "components": [rect((300, 200))],
                 "children": modeimages() + rows},
                {"name": "anytime", "active": False, "components": [rect((300, 200))]}]}


def ref(path, kind):
    return {"ref": path, "type": kind}


def brickrows(motorports, sensorports, sensorcells, rowh, font):
    """Rows top down: one per motor port (power, angle), then one per sensor port (a cell per kind)."""
    rows, refs = [], {}
    y = 100 - rowh / 2 - 2
    for p in motorports:
        name = "motor" + p
        rows.append({"name": name, "components": [rect((300, rowh), (0, y))],
                     "children": [text("port", p, (20, rowh), (-138, 0), font),
                                  cell("power", (60, rowh - 2), (-90, 0), "0", font),
                                  cell("angle", (70, rowh - 2), (-20, 0), "00000°", font)]})
        for key, child, kind in (("motpanels", "power", "eng.ui.Image"), ("motvals", "power/value", "eng.ui.Text"),
                                 ("motpospanels", "angle", "eng.ui.Image"),
                                 ("motposvals", "angle/value", "eng.ui.Text")):
            refs.setdefault(key, []).append(ref("panel/whenrun/%s/%s" % (name, child), kind))
        y -= rowh
    for p in sensorports:
        name = "sensor" + p
        children = [text("port", p, (20, rowh), (-138, 0), font)]
        x = -124
        for cname, width, panels, vals in sensorcells:
            children.append(cell(cname, (width, rowh - 2), (x + width / 2, 0), "", font))
            refs.setdefault(panels, []).append(ref("panel/whenrun/%s/%s" % (name, cname), "eng.ui.Image"))
            refs.setdefault(vals, []).append(ref("panel/whenrun/%s/%s/value" % (name, cname), "eng.ui.Text"))
            x += width + 3
        rows.append({"name": name, "components": [rect((300, rowh), (0, y))], "children": children})
        y -= rowh
    return rows, refs


# The stub lays the parts' rows out from 200 above the panel's centre down, each part's rows its template's
# height + 20 below the last: rows written 110 below the template's centre start at the panel's top.
BASE = -110


def sensortemplate(rows, height):
    """A part's row template: child 0 the rows shown while running, child 1 the rows shown always; height
    is the extent of the rows after the first."""
    return {"name": "ios", "active": False,
            "components": [rect((300, height)), {"type": "dontsave"}],
            "children": [{"name": "running", "components": [rect((300, height))], "children": rows},
                         {"name": "always", "components": [rect((300, height))]}]}


def component(item, kind):
    for c in item["components"]:
        if c["type"] == kind:
            return c
    raise SystemExit("%s has no %s" % (item.get("name"), kind))


def setpanel(item, panel, msubsystem_ios):
    item["children"] = [c for c in item.get("children", []) if c.get("name") != panel["name"]] + [panel]
    component(item, "msubsystem")["ios"] = msubsystem_ios


def rewrite(name, change):
    path = os.path.join(parts, name + ".json")
    with open(path, encoding="utf-8") as f:
        item = json.load(f)
    change(item)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(item, f, indent=2, ensure_ascii=False)
        f.write("\n")


def ev3(item):
    cells = [("us", 46, "uspanels", "usvals"), ("colour", 110, "copanels", "covals"),
             ("ir", 46, "irpanels", "irvals"), ("touch", 30, "topanels", "tovals")]
    rows, refs = brickrows("ABCD", "1234", cells, 23, 11)
    setpanel(item, devicepanel(rows), "panel")
    component(item, "sublegoev3brick").update(refs)


def ev4(item):
    cells = [("distance", 50, "dipanels", "divals"), ("colour", 110, "copanels", "covals")]
    rows, refs = brickrows("ABCDEF", "ABCDEF", cells, 15, 9)
    setpanel(item, devicepanel(rows), "panel")
    component(item, "sublegoev4brick").update(refs)


def named(rows):
    return [text("(itemname)", "", (110, 18), (-90, BASE), 12)] + rows


def valuesensor(kind, lo, hi):
    def change(item):
        setpanel(item, sensortemplate(named([text("value", "0.00", (60, 18), (-5, BASE), 12),
                                             slider("slider", (100, 12), (90, BASE), lo, hi)]), 0), "ios")
        component(item, kind).update({"TXT": ref("ios/running/value", "eng.ui.Text"),
                                      "SL": ref("ios/running/slider", "eng.ui.Slider")})
    return change


def coloursensor(item):
    rows = [text("(itemname)", "", (110, 18), (-90, BASE), 12)]
    refs = {}
    for k, c in enumerate("RGB"):
        y = BASE - 20 * k
        rows.append(text("text" + c, c + "=0.00", (60, 18), (-5, y), 12))
        rows.append(slider("slider" + c, (100, 12), (90, y), 0, 1))
        refs["TXT" + c] = ref("ios/running/text" + c, "eng.ui.Text")
        refs["SL" + c] = ref("ios/running/slider" + c, "eng.ui.Slider")
    setpanel(item, sensortemplate(rows, 40), "ios")
    component(item, "subsensorcolor").update(refs)


def togglesensor(kind):
    def change(item):
        setpanel(item, sensortemplate(named([toggle("toggle", (40, 18), (20, BASE))]), 0), "ios")
        component(item, kind)["TG"] = ref("ios/running/toggle", "eng.ui.Toggle")
    return change


rewrite("lego.ev3brick", ev3)
rewrite("lego.ev4brick", ev4)
rewrite("sensor.color", coloursensor)
rewrite("sensor.distance", valuesensor("subsensordistance", 0, 1))
def lightsensor(item):
    # Initialise keeps the sensor's first two children only: the body goes under the probe (the same pose:
    # a cube about the camera, which sees out of it), so the panel template is the second.
    kids = item["children"]
    body = [c for c in kids if c.get("name") == "body"]
    if body:
        item["children"] = [c for c in kids if c.get("name") != "body"]
        probe = [c for c in item["children"] if c.get("name") == "probe"][0]
        probe["children"] = [c for c in probe.get("children", []) if c.get("name") != "body"] + body
    valuesensor("subsensorlightintensity", 0, 1)(item)


rewrite("sensor.light", lightsensor)
rewrite("sensor.loudness", valuesensor("subsensorsoundloudness", 0, 1))
rewrite("sensor.temperature", valuesensor("subsensortemperature", -20, 50))
rewrite("sensor.wet", valuesensor("subsensorwet", 0, 100))
rewrite("sensor.line", togglesensor("subsensorline"))
rewrite("sensor.proximity", togglesensor("subsensorproximity"))
