#!/usr/bin/env python3
"""Writes the first tutorial's two block programs. Run: python3 make_tutorial_blocks.py

tutorial.pilote.ics: the pupil's device, "when the program starts" and a "print" block left apart below it.
tutorial.manager.ics: the Manager's lesson: select Pilote; a happy welcome with Continue; Play pointed at in
the player's toolbar until pressed; Pilote's program (started by Play) stopped; hook the print block under the
start block; well done with OK; the message cleared. Each message is waited for with "wait until (message result = N)".
"""
import os
import struct


def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)
def i32(v): return struct.pack('<i', v)
def s(t):
    b = t.encode('utf-16-le')
    return u32(len(b) // 2) + b


def image(blocks):
    """blocks: (id, links (before, area, after, after2, after3, valueof, posvalueof, x, y), values
    [(text, option, values block)]), stored by id (no definitions)."""
    out = "ZERAVURA".encode('utf-16-le') + u32(103) + i32(0) + i32(len(blocks))
    for bid, links, values in blocks:
        out += u32(bid)
        for v in links:
            out += i32(v)
        out += i32(len(values))
        for text, option, vb in values:
            out += s(text) + i32(option) + i32(vb)
    return out.hex() + "\n"


def v(*texts):
    return [(t, -1, -1) for t in texts]


PILOTE = [
    (0x6000001, (-1, 0, -1, -1, -1, -1, -1, 40, 40), v("")),
    (0xfff0003, (-1, 0, -1, -1, -1, -1, -1, 60, 220), v("", "Bonjour")),
]

START, MESSAGE, RESULT, MENU, HOOK, CLEAR, SELECT, STOP = (0x6000001, 0xe000100, 0xe000101, 0xe000103, 0xe000102, 0xe000104,
                                                    0xe000004, 0xe000002)
WAITUNTIL, EQUALS = 0x7000005, 0x8000007
steps = [
    (SELECT, v("", "Pilote")),
    (MESSAGE, v("", "happy:[FR]Bienvenue ! Tu vas écrire ton premier programme.[EN]Welcome! You are going to write "
                "your first program.", "", "[FR]Continuer[EN]Continue", "", "")),
    1,
    (MENU, [("", -1, -1), ("[FR]Appuie sur Play pour lancer la simulation.[EN]Press Play to start the simulation.", -1, -1),
            ("", -1, -1), ("play", 0, -1)]),
    100,
    # Play started Pilote's program, and a running program's blocks cannot be moved: the lesson stops it.
    (STOP, v("", "Pilote")),
    (HOOK, [("", -1, -1), ("[FR]Ouvre les blocs de Pilote, puis accroche le bloc Afficher sous le bloc de départ."
                           "[EN]Open Pilote's blocks, then hook the print block under the start block.", -1, -1),
            ("", -1, -1), ("accrocher un bloc à un autre", 0, -1), ("", -1, -1), ("1", -1, -1), ("", -1, -1), ("0", -1, -1)]),
    1,
    (MESSAGE, v("", "happy:[FR]Bravo ![EN]Well done!", "", "OK", "", "")),
    1,
    (CLEAR, v("")),
]
# A chain under the start block; each number waits until the message result equals it (a wait block holding
# an "=" block holding the result block).
blocks = [[START, [-1, 0, -1, -1, -1, -1, -1, 20, 20], v("")]]
last = 0
for st in steps:
    if isinstance(st, int):
        w, eq, res = len(blocks), len(blocks) + 1, len(blocks) + 2
        blocks.append([WAITUNTIL, [last, 1, -1, -1, -1, -1, -1, 0, 0], [("", -1, -1), ("", -1, eq)]])
        blocks.append([EQUALS, [-1, 0, -1, -1, -1, w, 1, 0, 0], [("", -1, res), ("", -1, -1), (str(st), -1, -1)]])
        blocks.append([RESULT, [-1, 0, -1, -1, -1, eq, 0, 0, 0], v("")])
        blocks[last][1][2] = w
        last = w
    else:
        n = len(blocks)
        blocks.append([st[0], [last, 1, -1, -1, -1, -1, -1, 0, 0], st[1]])
        blocks[last][1][2] = n
        last = n

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "tutorial.pilote.ics"), "w") as f:
    f.write(image(PILOTE))
with open(os.path.join(here, "tutorial.manager.ics"), "w") as f:
    f.write(image([(b, tuple(l), vals) for b, l, vals in blocks]))
