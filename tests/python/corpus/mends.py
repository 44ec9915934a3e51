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
exec('z = 5')
print(z + 1)
def late(a):
    b = a * 2
    if b > 4:
        return 'big'
    return 'small'
print(late(1), late(5))
names = ['ann', 'bob']
if names == ['ann', 'bob'] and 'ann' != 'bob':
    print('lists and texts compare')
def walk(n):
    i = 0
    while i < n:
        j = 0
        while j < n:
            j = j + 1
        i = i + 1
    return i * j
print(walk(3))
