d = {'a': 1, 'b': 2}
d['c'] = 3
print(d['a'], d['c'], len(d))
d['a'] = 10
print(d['a'])
n = {1: 'one', 2: 'two'}
print(n[2], len(n))
