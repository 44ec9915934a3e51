"""The Maqueen template's functions, recording their calls. The runner cannot run the template itself: its
dialect reads no hex literal (0x10) and no lambda, and int, max, min, abs and bytearray are not among its
built-in names."""
from _trace import rec, _t
def setspeed(m, v):
    rec("speed " + _t(m) + " " + _t(v))
def setrgbled(i, r, g, b):
    rec("rgb " + _t(i) + " " + _t(r) + " " + _t(g) + " " + _t(b))
def setfrontled(i, on):
    if on:
        rec("front " + _t(i) + " on")
    else:
        rec("front " + _t(i) + " off")
