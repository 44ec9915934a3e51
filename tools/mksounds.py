#!/usr/bin/env python3
"""Writes the shipped sounds of data/sounds/ (16-bit mono PCM WAV). Rerun after changing one here.

rotor.wav: the drone's rotor loop, played looping with its pitch following the rotors' power. Every
component repeats a whole number of times in the clip, so the loop joins without a click.

usage: tools/mksounds.py [SOUNDS_DIR]
"""
import math
import os
import random
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'sounds')
RATE = 22050


def wav(name, samples):
    data = b''.join(struct.pack('<h', max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    head = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 1, 1, RATE, RATE * 2, 2,
                       16, b'data', len(data))
    with open(os.path.join(out, name), 'wb') as f:
        f.write(head + data)


def rotor():
    # Half a second: the blade-pass hum at 180 Hz and its harmonics, beating at 6 Hz as four rotors do, and a
    # breath of air noise looped from a short table (a whole number of repeats too).
    n = RATE // 2
    rnd = random.Random(4)
    table = [rnd.uniform(-1, 1) for _ in range(n // 25)]
    air, prev = [], 0.0
    for i in range(2 * n):  # the first pass only settles the filter, so the loop's end leads into its start
        prev = 0.85 * prev + 0.15 * table[i % len(table)]
        if i >= n:
            air.append(prev)
    s = []
    for i in range(n):
        t = i / RATE
        hum = sum(a * math.sin(2 * math.pi * f * t) for f, a in ((180, 0.5), (360, 0.25), (540, 0.12), (720, 0.06)))
        beat = 0.8 + 0.2 * math.sin(2 * math.pi * 6 * t)
        s.append(0.6 * (hum * beat + 0.5 * air[i]))
    return s


os.makedirs(out, exist_ok=True)
wav('rotor.wav', rotor())
