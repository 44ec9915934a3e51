#!/usr/bin/env python3
"""Writes the bundle manifests of the Mars landing, the rocket launch and the two trains
(landing.json, rocket.json, trains.json beside this file). Run: python3 make_manifests.py

The objects are engine primitives; each scene has one root holding its gateway, and every reference
is a path from the object that holds it.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def obj(name, pos=None, rot=None, scale=None, comps=(), children=(), **extra):
    o = {"name": name}
    if pos is not None: o["position"] = list(pos)
    if rot is not None: o["rotation"] = list(rot)
    if scale is not None: o["scale"] = list(scale)
    o.update(extra)
    if comps: o["components"] = list(comps)
    if children: o["children"] = list(children)
    return o


def ref(path, typ): return {"ref": path, "type": typ}


def look(mesh, color, name="look", pos=None, rot=None, scale=None, **extra):
    return obj(name, pos, rot, scale, [{"type": "eng.MeshFilter", "sharedMesh": mesh},
                                       {"type": "eng.MeshRenderer", "sharedMaterial": {"color": list(color)}}], **extra)


def solid(name, mesh, color, pos, scale, **extra):
    o = look(mesh, color, name, pos, None, scale, **extra)
    o["components"].insert(0, {"type": "eng.BoxCollider"})
    return o


def effect(name, pos=(0, 0, 0), color=(1, 0.6, 0.1, 1), speed=4.0, life=0.6, size=0.4, rate=40, looping=True):
    return obj(name, pos, comps=[{"type": "eng.ParticleSystem", "playOnAwake": False, "looping": looping,
                                  "startLifetime": life, "startSpeed": speed, "startSize": size,
                                  "startColor": list(color), "emissionRate": rate}])


def rect(amin, amax, pivot, size, at):
    return {"type": "eng.ui.RectTransform", "anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "sizeDelta": list(size), "anchoredPosition": list(at)}


def label(name, y, text="", size=20, x=16):
    return obj(name, comps=[rect((0, 1), (0, 1), (0, 1), (420, 30), (x, y)),
                            {"type": "eng.ui.Text", "text": text, "fontSize": size, "color": [1, 1, 1, 1]}])


def messagebox(calls):
    """The gateway's box: its text and an OK button calling `calls` (target path from the button, method)."""
    button = obj("ok", comps=[rect((0.5, 0), (0.5, 0), (0.5, 0), (120, 36), (0, 10)),
                              {"type": "eng.ui.Image", "color": [0.2, 0.55, 0.25, 1]},
                              {"type": "eng.ui.Button", "onClick": [{"target": ref(p, t), "method": m}
                                                                    for p, t, m in calls]}],
                 children=[obj("caption", comps=[{"type": "eng.ui.RectTransform", "sizeDelta": [120, 36]},
                                                 {"type": "eng.ui.Text", "text": "OK", "fontSize": 18,
                                                  "color": [1, 1, 1, 1], "alignment": 4}])])
    return obj("boite", active=False, comps=[{"type": "eng.ui.RectTransform", "sizeDelta": [460, 170]},
                                             {"type": "eng.ui.Image", "color": [0.1, 0.1, 0.15, 0.9]}],
               children=[obj("texte", comps=[rect((0.5, 1), (0.5, 1), (0.5, 1), (440, 110), (0, -8)),
                                            {"type": "eng.ui.Text", "text": "", "fontSize": 17,
                                             "color": [1, 1, 1, 1]}]), button])


def camera(pos, rot): return obj("Camera", pos, rot, comps=[{"type": "eng.Camera"}])


def sun(rot=(50, -30, 0)): return obj("Replace Directional Light", rot=rot, comps=[{"type": "eng.Light"}])


# --- Mars landing --------------------------------------------------------------------------------------
# The sky crane (lander) hangs at 40 m with the rover on a fixed joint 6 m below it. Until the program
# sets Start_sim it is frozen; then only its height is free, its engine pushes it up with Power and its
# tank burns (full thrust lifts it under the Earth's gravity too). The ground is tagged "sky": the crane
# touching it explodes. The box's OK turns Mars gravity on.

def wheel(name, x, z):
    return obj(name, (x, -0.15, z), comps=[{"type": "eng.WheelCollider", "radius": 0.3, "suspensionDistance": 0.25,
                                           "spring": 30000, "damper": 3000}],
               children=[look("cylinder", (0.15, 0.15, 0.15, 1), "mesh" + name, rot=(0, 0, 90), scale=(0.6, 0.12, 0.6))])


def landing():
    wheels = [("front_left", -0.75, 0.8), ("front_right", 0.75, 0.8), ("middle_left", -0.75, 0),
              ("middle_right", 0.75, 0), ("back_left", -0.75, -0.8), ("back_right", 0.75, -0.8)]
    meshes = {"FL": "front_left", "FR": "front_right", "ML": "middle_left", "MR": "middle_right", "BL": "back_left",
              "BR": "back_right"}
    rover = obj("rover", (0, 34, 0), comps=[
        {"type": "eng.BoxCollider", "size": [1.2, 0.4, 2.0]},
        {"type": "eng.RigidBody", "mass": 400},
        {"type": "eng.FixedJoint", "connectedBody": ref("../grue", "eng.RigidBody")},
        dict({"type": "CarCrontrol", "TxtSpeed": ref("../affichage/vitesse_rover", "eng.ui.Text"), "Torque": 400,
              "Line": ref("../cable", "Line"), "landing_altitude": 0.62, "Marge_landing": 0.3,
              "MaxSpeed_landing": -3, "explosion": ref("explosion_rover", "eng.ParticleSystem"),
              "Skycrane_Explosion": ref("../grue", "Destruction"), "Rover_to_explode": "caisse"},
             **{n: ref(n, "eng.WheelCollider") for n, _, _ in wheels},
             **{k: v + "/mesh" + v for k, v in meshes.items()})],
        children=[look("cube", (0.85, 0.45, 0.2, 1), "caisse", scale=(1.2, 0.4, 2.0)),
                  look("cube", (0.9, 0.9, 0.9, 1), "mat", pos=(0, 0.5, 0.6), scale=(0.1, 0.6, 0.1))] +
                 [wheel(n, x, z) for n, x, z in wheels] +
                 [effect("explosion_rover", color=(1, 0.4, 0.1, 1), speed=8, life=1.0, size=0.8, rate=200, looping=False)])
    flames = [effect("flamme%d" % i, (x, -0.7, z), speed=6, life=0.4, size=0.35)
              for i, (x, z) in enumerate([(-1.2, -1.2), (1.2, -1.2), (-1.2, 1.2), (1.2, 1.2),
                                          (0, -1.4), (0, 1.4), (-1.4, 0), (1.4, 0)])]
    crane = obj("grue", (0, 40, 0), comps=[
        {"type": "eng.BoxCollider", "size": [3.2, 1.0, 3.2]},
        {"type": "eng.RigidBody", "mass": 600, "constraints": 126},
        {"type": "Engine", "Speed": ref("../affichage/vitesse", "eng.ui.Text"),
         "Text_Altitude": ref("../affichage/altitude", "eng.ui.Text"),
         "m_Flame": [ref(f["name"], "eng.ParticleSystem") for f in flames],
         "fuelSystem": ref(".", "FuelSystem"), "Coef_Power": 200, "Altitude_zero": 0},
        {"type": "FuelSystem", "currentFuel": 100, "consommmation": 3,
         "fuelDisplay": ref("../affichage/carburant", "eng.ui.Text"),
         "fuelConso": ref("../affichage/jauge", "eng.ui.Slider"), "Engine": ref(".", "Engine")},
        {"type": "Destruction", "explode": ref("explosion_grue", "eng.ParticleSystem"), "object_to_destroy": "corps"}],
        children=[obj("corps", children=[look("cube", (0.75, 0.75, 0.78, 1), "plateau", scale=(3.2, 0.6, 3.2)),
                                         look("cylinder", (0.5, 0.5, 0.55, 1), "reservoir", pos=(0, 0.6, 0),
                                              scale=(1.6, 0.6, 1.6))])] + flames +
                 [effect("explosion_grue", color=(1, 0.35, 0.1, 1), speed=10, life=1.2, size=1.0, rate=300, looping=False)])
    cable = obj("cable", comps=[{"type": "Line", "Positions": ["../grue", "../rover"]},
                                {"type": "eng.LineRenderer", "useWorldSpace": True, "startWidth": 0.05,
                                 "endWidth": 0.05}])
    hud = obj("affichage", comps=[{"type": "eng.ui.Canvas"}], children=[
        label("altitude", -56), label("vitesse", -86), label("carburant", -116),
        obj("jauge", comps=[rect((0, 1), (0, 1), (0, 1), (200, 16), (130, -122)),
                            {"type": "eng.ui.Image", "color": [0.2, 0.2, 0.2, 0.8]}, {"type": "eng.ui.Slider"}],
            children=[obj("fill", comps=[{"type": "eng.ui.RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                          "sizeDelta": [0, 0]},
                                         {"type": "eng.ui.Image", "color": [0.95, 0.6, 0.15, 1]}])]),
        label("vitesse_rover", -146),
        messagebox([("../../..", "marsgateway", "bouton_clique"), ("../../../grue", "Engine", "start")])])
    ground = solid("sol", "cube", (0.72, 0.36, 0.22, 1), (0, -0.5, 0), (200, 1, 200), tag="sky")
    rocks = [solid("rocher%d" % i, "cube", (0.45, 0.25, 0.18, 1), p, s) for i, (p, s) in
             enumerate([((12, 0.8, 9), (2.5, 1.6, 2)), ((-15, 1.2, 14), (3, 2.4, 3)), ((8, 0.5, -12), (1.5, 1, 1.5))])]
    # The jauge's fill must stretch over the slider: the slider takes it as its fill.
    hud["children"][3]["components"][2]["fillRect"] = ref("fill", "eng.ui.RectTransform")
    root = obj("atterrissage", comps=[{"type": "marsgateway", "Engine": ref("grue", "Engine"),
                                        "SC_destroyed": ref("grue", "Destruction"), "CarC": ref("rover", "CarCrontrol"),
                                        "message": "affichage/boite",
                                        "texte_boite_dialogue": ref("affichage/boite/texte", "eng.ui.Text")}],
               children=[ground, crane, rover, cable, hud] + rocks)
    return [camera((0, 22, -48), (4, 0, 0)), sun(), root]


# --- Rocket launch -------------------------------------------------------------------------------------
# The rocket stands on its pad between two gantries; the camera sits on a mount that turns towards it.

def rocket():
    fusee = obj("Fusee", (0, 10.05, 0), comps=[
        {"type": "eng.BoxCollider", "size": [2.4, 20, 2.4]},
        {"type": "eng.RigidBody", "mass": 1000, "constraints": 122}],
        children=[look("cylinder", (0.92, 0.92, 0.95, 1), "corps", scale=(2.4, 10, 2.4)),
                  look("cylinder", (0.85, 0.15, 0.12, 1), "coiffe", pos=(0, 11, 0), scale=(1.6, 1.2, 1.6)),
                  look("cube", (0.2, 0.2, 0.25, 1), "aileron1", pos=(1.5, -8.5, 0), scale=(0.8, 3, 0.2)),
                  look("cube", (0.2, 0.2, 0.25, 1), "aileron2", pos=(-1.5, -8.5, 0), scale=(0.8, 3, 0.2)),
                  effect("reacteur", (0, -10.6, 0), color=(1, 0.7, 0.2, 1), speed=-12, life=0.5, size=1.0, rate=120),
                  obj("lumiere", (0, -12, 0), comps=[{"type": "eng.Light", "lightType": 2, "range": 40,
                                                      "color": [1, 0.6, 0.2, 1], "intensity": 0}])])
    gantries = [obj("passerelle%d" % i, (x, 0, 0), children=[
        look("cube", (0.55, 0.55, 0.6, 1), "tour", pos=(0, 11, 0), scale=(1.5, 22, 1.5)),
        look("cube", (0.8, 0.3, 0.1, 1), "bras", pos=(-x * 0.35, 16, 0), scale=(abs(x) * 0.7, 0.5, 0.8))])
        for i, x in enumerate((4.5, -4.5), 1)]
    mount = obj("support_camera", (40, 12, -40), children=[obj("Camera", rot=(-5, 0, 0), comps=[{"type": "eng.Camera"}])])
    hud = obj("affichage", comps=[{"type": "eng.ui.Canvas"}], children=[
        obj("compte", active=False, comps=[rect((0.5, 1), (0.5, 1), (0.5, 1), (200, 80), (0, -40))],
            children=[obj("chiffres", comps=[{"type": "eng.ui.RectTransform", "sizeDelta": [200, 80]},
                                             {"type": "eng.ui.Text", "text": "", "fontSize": 56,
                                              "color": [1, 0.85, 0.2, 1], "alignment": 4}])]),
        messagebox([("../../..", "rocket1gateway", "bouton_clique")])])
    root = obj("lancement", comps=[{
        "type": "rocket1gateway", "Fusee": "Fusee", "passerelles": ["passerelle1", "passerelle2"],
        "reacteur": ref("Fusee/reacteur", "eng.ParticleSystem"), "Fumee_sol": ref("fumee", "eng.ParticleSystem"),
        "Explosion": ref("explosion", "eng.ParticleSystem"), "reactor_light": ref("Fusee/lumiere", "eng.Light"),
        "audio_countdown": ref("son_compte", "eng.AudioSource"), "audio_explosion": ref("son_explosion", "eng.AudioSource"),
        "Countdown_obj": "affichage/compte", "Countdown_txt": ref("affichage/compte/chiffres", "eng.ui.Text"),
        "Camera_Support": "support_camera", "Camera_target": "Fusee", "Coef_Power": 15000, "time_countdown": 10,
        "time_reacteurs": 3, "launch_after_time": 0, "Camera_speed": 1, "message": "affichage/boite",
        "texte_boite_dialogue": ref("affichage/boite/texte", "eng.ui.Text")}],
        children=[solid("sol", "cube", (0.35, 0.5, 0.3, 1), (0, -0.5, 0), (300, 1, 300)),
                  solid("pas_de_tir", "cube", (0.5, 0.5, 0.5, 1), (0, -0.45, 0), (12, 1, 12)),
                  fusee] + gantries + [
                  effect("fumee", (0, 0.5, 0), color=(0.85, 0.85, 0.85, 0.8), speed=3, life=3, size=3, rate=60),
                  effect("explosion", (0, 10, 0), color=(1, 0.35, 0.1, 1), speed=14, life=1.5, size=3, rate=400,
                         looping=False),
                  obj("son_compte", comps=[{"type": "eng.AudioSource", "playOnAwake": False}]),
                  obj("son_explosion", comps=[{"type": "eng.AudioSource", "playOnAwake": False}]),
                  mount, hud])
    return [sun(), root]


# --- Two trains ----------------------------------------------------------------------------------------
# Train A runs north on x = -4: switch 1 (at 100 m) keeps it straight to the station or turns it to the
# siding at x = -24. Train B runs north on x = 4: switch 2 keeps it on the through line or turns it onto
# the station line. Each car rides two followers, [0] the turned track and [1] the straight one; cars
# stand 8 m apart, the locomotive first, so a train's travelled distance is its locomotive's.

TRACK_A = {"straight": [(-4, 0.5, 0), (-4, 0.5, 320)], "turned": [(-4, 0.5, 0), (-4, 0.5, 100), (-24, 0.5, 130), (-24, 0.5, 220)]}
TRACK_B = {"straight": [(4, 0.5, 0), (4, 0.5, 230)], "turned": [(4, 0.5, 0), (4, 0.5, 100), (-4, 0.5, 125), (-4, 0.5, 240)]}


def rails(name, points, color=(0.35, 0.3, 0.28, 1)):
    parts = []
    for i in range(len(points) - 1):
        (x0, _, z0), (x1, _, z1) = points[i], points[i + 1]
        dx, dz = x1 - x0, z1 - z0
        length = math.hypot(dx, dz)
        parts.append(look("cube", color, "%s%d" % (name, i), pos=((x0 + x1) / 2, 0.05, (z0 + z1) / 2),
                          rot=(0, round(math.degrees(math.atan2(dx, dz)), 3), 0), scale=(1.6, 0.1, length + 1.2)))
    return parts


def train(letter, track, color, sensorname, watches):
    cars = []
    for k in range(3):
        loco = k == 0
        followers = [{"type": "eng.PathFollower", "points": [list(p) for p in track["turned"]], "distance": 16 - 8 * k},
                     {"type": "eng.PathFollower", "points": [list(p) for p in track["straight"]], "distance": 16 - 8 * k}]
        comps = followers + ([{"type": "eng.RigidBody", "isKinematic": True, "useGravity": False},
                              {"type": "eng.Animation", "targets": ["roue1", "roue2", "roue3"], "degreesPerSecond": 240}]
                             if loco else [])
        children = [look("cube", color if loco else (0.6, 0.6, 0.62, 1), "caisse", pos=(0, 1.2, 0),
                         scale=(2.2, 2.2 if loco else 1.8, 6.5))]
        if loco:
            children += [look("cylinder", (0.15, 0.15, 0.15, 1), "cheminee", pos=(0, 2.8, 2.2), scale=(0.6, 0.6, 0.6))]
            children += [look("cylinder", (0.1, 0.1, 0.1, 1), "roue%d" % i, pos=(0, 0.3, z), rot=(0, 0, 90),
                              scale=(0.9, 2.4, 0.9)) for i, z in ((1, 2), (2, 0), (3, -2))]
            # The locomotive's own sensor: the station sees it by its name, it sees the other train.
            children += [obj(sensorname, (0, 1.2, 0.5), comps=[
                {"type": "eng.BoxCollider", "isTrigger": True, "size": [2.2, 2.2, 7.5]},
                {"type": "capteur", "objet_a_tester": watches}])]
        cars.append(obj("%s%d" % (letter, k), comps=comps, children=children))
    return cars


def sensor(name, pos, size, objet=""):
    return obj(name, pos, comps=[{"type": "eng.BoxCollider", "isTrigger": True, "size": list(size)},
                                 {"type": "capteur", "objet_a_tester": objet, "capteur_vrai": "vrai",
                                  "capteur_faux": "faux"}],
               children=[look("cube", (0.2, 0.9, 0.3, 1), "vrai", pos=(size[0] / 2 + 0.6, 1.5, 0), scale=(0.5, 0.5, 0.5)),
                         look("cube", (0.8, 0.15, 0.15, 1), "faux", pos=(size[0] / 2 + 0.6, 1.5, 0), scale=(0.5, 0.5, 0.5))])


def arrow(name, pos, yaw, color):
    return obj(name, pos, (0, yaw, 0), comps=[{"type": "fleche"}],
               children=[look("cube", color, "tige", pos=(0, 0, 0), scale=(0.4, 0.4, 3)),
                         look("cube", color, "pointe", pos=(0, 0, 1.8), rot=(0, 45, 0), scale=(1.2, 0.4, 1.2))])


def trains():
    a = train("a", TRACK_A, (0.15, 0.35, 0.8, 1), "Locomotive.035_co", "capteur locomotive colision_co2")
    b = train("b", TRACK_B, (0.8, 0.2, 0.15, 1), "capteur locomotive colision_co2", "Locomotive.035_co")
    a[0]["name"] = "Locomotive A"
    b[0]["name"] = "Locomotive B"
    # A names its cars after the first: the gateway lists them.
    station = obj("gare", (-10, 0, 168), children=[
        look("cube", (0.85, 0.8, 0.7, 1), "quai", pos=(0, 0.4, 0), scale=(6, 0.8, 24)),
        look("cube", (0.7, 0.25, 0.2, 1), "toit", pos=(0, 4.2, 0), scale=(7, 0.3, 24)),
        obj("panneau", (0, 6, 0), comps=[{"type": "train1_orientation_texte", "textefr": "fr", "texteen": "en"}],
            children=[obj("fr", comps=[{"type": "eng.TextMesh", "text": "Gare", "characterSize": 0.5,
                                        "anchor": 4, "color": [1, 1, 1, 1]}]),
                      obj("en", comps=[{"type": "eng.TextMesh", "text": "Station", "characterSize": 0.5,
                                        "anchor": 4, "color": [1, 1, 1, 1]}])])])
    cloud = obj("ballon", (-40, 24, 0), comps=[{"type": "FollowThePath", "waypoints": ["../p1", "../p2", "../p3"],
                                                 "moveSpeed": 2}],
                children=[look("sphere", (0.95, 0.85, 0.2, 1), "enveloppe", scale=(3, 3.6, 3))])
    waypoints = [obj("p%d" % i, p) for i, p in enumerate([(-40, 24, 0), (0, 30, 0), (40, 26, 0)], 1)]
    hud = obj("affichage", comps=[{"type": "eng.ui.Canvas"}],
              children=[messagebox([("../../..", "mgateway", "bouton_clique")])])
    root = obj("chemin_de_fer", comps=[{
        "type": "mgateway", "train_a": [c["name"] for c in a], "train_b": [c["name"] for c in b],
        "alocomotive": ref("Locomotive A", "eng.Animation"), "blocomotive": ref("Locomotive B", "eng.Animation"),
        "fd1": "fd1", "fa1": "fa1", "fd2": "fd2", "fa2": "fa2",
        "capteur_gare": ref("capteur_gare", "capteur"), "capteur_voie_delestage": ref("capteur_delestage", "capteur"),
        "capteur_voie_tout_droit": ref("capteur_tout_droit", "capteur"),
        "capteur_locomotive_colision": ref("Locomotive A/Locomotive.035_co", "capteur"),
        "capteur_locomotive2_colision": ref("Locomotive B/capteur locomotive colision_co2", "capteur"),
        "message": "affichage/boite", "texte_boite_dialogue": ref("affichage/boite/texte", "eng.ui.Text")}],
        children=[solid("sol", "cube", (0.4, 0.6, 0.3, 1), (0, -0.5, 120), (200, 1, 320))] +
                 rails("voie_a", TRACK_A["straight"]) + rails("delestage", TRACK_A["turned"][1:]) +
                 rails("voie_b", TRACK_B["straight"]) + rails("raccord", TRACK_B["turned"][1:3]) +
                 [station, sensor("capteur_gare", (-4, 1.2, 168), (3, 2.4, 12)),
                  sensor("capteur_delestage", (-24, 1.2, 170), (3, 2.4, 10)),
                  sensor("capteur_tout_droit", (4, 1.2, 170), (3, 2.4, 10)),
                  arrow("fd1", (-8, 3, 96), 0, (0.2, 0.9, 0.3, 1)), arrow("fa1", (-8, 3, 96), -34, (0.95, 0.6, 0.1, 1)),
                  arrow("fd2", (8, 3, 96), 0, (0.2, 0.9, 0.3, 1)), arrow("fa2", (8, 3, 96), -18, (0.95, 0.6, 0.1, 1)),
                  cloud] + waypoints + a + b + [hud])
    return [camera((55, 60, -25), (23, -25, 0)), sun(), root]


def write(key, objects):
    with open(os.path.join(HERE, key + ".json"), "w", encoding="utf-8") as f:
        json.dump({"scenes": [{"path": key, "objects": objects}]}, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("landing", landing())
    write("rocket", rocket())
    write("trains", trains())
