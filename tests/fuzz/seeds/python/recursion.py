def fact(n):
    if n < 2:
        return 1
    return n * fact(n - 1)
print(fact(10))
def fib(n):
    if n < 2:
        return n
    else:
        return fib(n - 1) + fib(n - 2)
print(fib(15))
def depth(n):
    if n == 0:
        return 0
    return 1 + depth(n - 1)
print(depth(500))
