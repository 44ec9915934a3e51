# Names found again where they were last found, in scopes whose names come in different orders.
def f(first):
    if first:
        a = 1
        b = 2
    else:
        b = 20
        a = 10
    return a + b
total = 0
k = 0
flip = True
while k < 6:
    total = total + f(flip)
    flip = not flip
    k = k + 1
print(total)
def g(n):
    if n == 0:
        return 0
    x = n
    return x + g(n - 1)
print(g(5))
y = 3
def h():
    return y
def s():
    y = 4
    return y
print(h(), s(), h())
many = []
i = 0
while i < 20:
    many.append(i)
    i = i + 1
v0 = 0
v1 = 1
v2 = 2
v3 = 3
v4 = 4
v5 = 5
v6 = 6
v7 = 7
v8 = 8
v9 = 9
v10 = 10
v11 = 11
v12 = 12
print(v0 + v1 + v12, many[19])
