def k():
    y = 2
    return y
print(k())
def area(w, h):
    a = w * h
    b = a + 1
    return b - 1
print(area(3, 4) + area(1, 2))
def firstodd(l):
    for v in l:
        if v > 5:
            return v
    return -1
print(firstodd([2, 4, 7, 9]), firstodd([2]))
class P:
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def total(self):
        t = self.x
        t = t + self.y
        return t
p = P(3, 4)
print(p.y, p.total())
