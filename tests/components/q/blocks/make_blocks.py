#!/usr/bin/env python3
"""Writes the block programs of the part tests as ZERAVURA text, with Python's struct.

matrix_a.ics: start; light the one-colour LED; show "A" on the matrix (catalogue of q/scenes/matrix.json).
car_go.ics: start; throttle 100 % (catalogue of scenes/car.json).
wheel_locks.ics: start; left wheel power 0, 0, 50, 0 (catalogue of q/scenes/robot2.json).
rgb_339.ics: start; the RGB LED at red 33.9 %, green 0 %, blue 100 % (catalogue of q/scenes/leds.json).
iface_lamp.ics: start; the interface block "1 pour la lampe" (declared by the interface program of q/scenes/iface.json).
Run: python3 make_blocks.py (writes next to this file).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "blocks", "fixtures"))
from zeravura import image103  # noqa: E402


START = 0x6000001
# Links: before, area (1 below), after, after2, after3, valueof, posvalueof, x, y.
MATRIX = [
    (START, (-1, 0, 1, -1, -1, -1, -1, 10, 20), [("", -1, -1)]),
    (0xe000001, (0, 1, 2, -1, -1, -1, -1, 0, 0), [("", -1, -1)]),
    (0xe000000, (1, 1, -1, -1, -1, -1, -1, 0, 0), [("", -1, -1), ("A", -1, -1), ("", -1, -1)]),
]
CAR = [
    (START, (-1, 0, 1, -1, -1, -1, -1, 10, 20), [("", -1, -1)]),
    (0xe000000, (0, 1, -1, -1, -1, -1, -1, 0, 0), [("", -1, -1), ("100", -1, -1), ("", -1, -1)]),
]

LAMP = ("{V:0} pour la lampe", 0xf06080, 0xffffff, 2, 0x2000)
IFACE = [
    (START, (-1, 0, 1, -1, -1, -1, -1, 10, 20), [("", -1, -1)]),
    (0x20000001, (0, 1, -1, -1, -1, -1, -1, 0, 0), [("1", -1, -1), ("", -1, -1)], LAMP),
]

def power(i, v, last=False):
    return (0xe000000, (i - 1, 1, -1 if last else i + 1, -1, -1, -1, -1, 0, 0), [("", -1, -1), (v, -1, -1), ("", -1, -1)])


WHEEL = [(START, (-1, 0, 1, -1, -1, -1, -1, 10, 20), [("", -1, -1)]),
         power(1, "0"), power(2, "0"), power(3, "50"), power(4, "0", True)]

RGB = [(START, (-1, 0, 1, -1, -1, -1, -1, 10, 20), [("", -1, -1)]),
       (0xe000002, (0, 1, -1, -1, -1, -1, -1, 0, 0),
        [("", -1, -1), ("33.9", -1, -1), ("", -1, -1), ("0", -1, -1), ("", -1, -1), ("100", -1, -1), ("", -1, -1)])]


def image(blocks):
    # These tuples put an own definition last, and only on the blocks that carry one.
    return image103([(bid, own[0] if own else None, links, values) for bid, links, values, *own in blocks])


here = os.path.dirname(os.path.abspath(__file__))
for name, blocks in (("matrix_a", MATRIX), ("car_go", CAR), ("iface_lamp", IFACE), ("wheel_locks", WHEEL), ("rgb_339", RGB)):
    with open(os.path.join(here, name + ".ics"), "w") as f:
        f.write(image(blocks) + "\n")
