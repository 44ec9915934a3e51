"""Recorder shared by the trace stand-ins: a line "MS WHAT" per action at the driven clock's time, written
for both CPython and this system's runner (whose dialect has no '#' comments, no except and no str)."""
import utime
from _text import _t
def rec(what):
    print(_t(utime._now[0]) + " " + what)
