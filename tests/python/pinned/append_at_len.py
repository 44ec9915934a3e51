l = [1]
l[1] = 2
print(l)
