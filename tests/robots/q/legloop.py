#!/usr/bin/env python3
"""An independent model of the walkers' leg-loop solver, written from its rule: a loop of two rotators (R1 at
the hub, R2 hanging from it, the moving marker M at R2's end) is closed when M is again at the rest length L
from the fixed marker F. Nothing is done when |M - F| is within the tolerance of L; else with steps s1 = s2 =
10, at most 100 rounds: R1's x angle += s1 * d0, stop when |d1 - L| < tolerance, halve and reverse s1 when d1
grew; then R2 likewise with s2. Angles turn about the local x axis (y towards z).

It writes goldens/legloop.txt: one toy loop per line, "a1 a2 fy fz L -> b1 b2" (the start angles of R1 and
R2, the fixed marker's y and z, the rest length; the angles the solver leaves). Kits.LegLoopSolverMatchesItsModel
runs the engine's solver on the same loops. Rerun after changing a case here.

usage: legloop.py [OUT]
"""
import math
import os
import sys

R2_AT = (0.0, -0.2, 0.0)  # R2 under R1
M_AT = (0.0, 0.0, 0.3)    # M under R2
EPS = 0.001


def rx(a, v):
    c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
    return (v[0], c * v[1] - s * v[2], s * v[1] + c * v[2])


def marker(a1, a2):
    m = rx(a2, M_AT)
    return rx(a1, (R2_AT[0] + m[0], R2_AT[1] + m[1], R2_AT[2] + m[2]))


def dist(a1, a2, f):
    m = marker(a1, a2)
    return math.sqrt(sum((m[i] - f[i]) ** 2 for i in range(3)))


def solve(a1, a2, f, rest):
    if abs(dist(a1, a2, f) - rest) <= EPS:
        return a1, a2
    s1 = s2 = 10.0
    for _ in range(100):
        d0 = dist(a1, a2, f)
        a1 += s1 * d0
        d1 = dist(a1, a2, f)
        if abs(d1 - rest) < EPS:
            break
        if d1 > d0:
            s1 = -s1 / 2
        a2 += s2 * d0
        d2 = dist(a1, a2, f)
        if abs(d2 - rest) < EPS:
            break
        if d2 > d0:
            s2 = -s2 / 2
    return a1, a2


# The fixed marker where M rests at angles (0, 0), so that the rest length is the one the loop had there; the
# start angles pull it open by a little, by a lot, the other way, not at all, and one rest length it cannot reach.
F = (0.0, -0.3, 0.5)
REST = dist(0, 0, F)
cases = [(25, 0, F, REST), (-40, 10, F, REST), (5, -30, F, REST), (0, 0, F, REST), (12, 3, (0.0, -0.5, 0.2), REST),
         (30, 0, F, 2.0)]
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'goldens', 'legloop.txt')
with open(out, 'w') as f:
    for a1, a2, fm, rest in cases:
        b1, b2 = solve(float(a1), float(a2), fm, rest)
        f.write("%g %g %.6f %.6f %.6f -> %.4f %.4f\n" % (a1, a2, fm[1], fm[2], rest, b1, b2))
