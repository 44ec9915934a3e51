if a:
  b = [1, 2,]
  c = {1: 'x',}
elif d:
    pass
else: e = f(g=1); h()
try:
  pass
finally:
  pass
