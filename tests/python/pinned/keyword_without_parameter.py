def k(a, b=5):
    return a + b
print(k(1, c=9))
def seen(a):
    return a + c
print(seen(1, c=9))
