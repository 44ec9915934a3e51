# Test clock: 10 ms per reading; the program ends after 5 s.
_now = [0]
def ticks_ms():
    _now[0] += 10
    if _now[0] > 5000:
        raise SystemExit(0)
    return _now[0]
def sleep_us(n): pass
