# Test stand-in for the micro:bit module: pins, the display and the I2C bus record what they are told.
class _Pin:
    def __init__(self, n): self.n = n
    def write_digital(self, v): print('pin%d digital %d' % (self.n, v))
    def write_analog(self, v): print('pin%d analog %d' % (self.n, v))
    def read_digital(self): return 0
for _n in range(21):
    globals()['pin%d' % _n] = _Pin(_n)
class _Display:
    def show(self, x): print('show', x)
    def scroll(self, x): print('scroll', x)
    def clear(self): print('clear')
display = _Display()
class Image:
    HEART = 'HEART'
class _I2C:
    def write(self, addr, data): print('i2c %x %s' % (addr, list(data)))
i2c = _I2C()
