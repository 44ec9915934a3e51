total = 0
for i in range(10):
    if i == 3:
        continue
    if i == 8:
        break
    total = total + i
print(total)
k = 0
while k < 5:
    k = k + 1
    j = 0
    while j < k:
        j = j + 1
print(k, j)
for x in range(10, 0, -3):
    print(x)
s = 0
for c in [1, 2, 3]:
    s = s + c * c
print(s)
