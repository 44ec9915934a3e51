l = [5, 6, 7, 8]
print(l[0], l[3], l[1:3], l[2:], l[:1])
l[1] = 60
print(l)
t = (1, 2, 3)
print(t[0], len(t))
m = [[1, 2], [3, 4]]
print(m[1][0])
e = []
print(len(e), [1, 2, 3][5:])
