def r(n):
    return r(n + 1)
print(0)
r(0)
print(1)
