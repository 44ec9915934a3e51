"""Driven clock for the trace runs: 10 ms a reading."""
_now = [0]
def ticks_ms():
    _now[0] = _now[0] + 10
    return _now[0]
def sleep_us(n):
    pass
