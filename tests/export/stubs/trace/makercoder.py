"""The Vized car's library for the trace runs: Robocar records the calls the exported program makes."""
from _trace import rec, _t
class Robocar:
    def set_motor_speed(self, m, speed, direction):
        rec("speed " + _t(m) + " " + _t(speed) + " " + _t(direction))
    def move_forward(self, v):
        rec("forward " + _t(v))
    def rotate_left(self, v):
        rec("rotleft " + _t(v))
    def motor_stop(self, m):
        rec("stop " + _t(m))
