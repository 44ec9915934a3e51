def f(x=None):
    return x
print(f())
def g(a, b):
    return a + b
print(g(1, b=2))
limit = None
def readlimit():
    return limit
print(readlimit())
x = 1;
print(x)
def h(a, b=2):
    r = a * b
    return r
print(h(b=3, a=4))
try:
    y = 1
finally:
    y = 2
print(y)
