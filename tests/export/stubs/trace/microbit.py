"""The micro:bit's display for the trace runs: it records what it is told."""
from _trace import rec
class _Display:
    def show(self, x):
        rec("show " + x)
    def scroll(self, x):
        rec("scroll " + x)
    def clear(self):
        rec("clear")
display = _Display()
