print(1 < 2, 2 <= 2, 3 > 4, 4 >= 5, 1 == 1.0, 2 != 3)
print('abc' == 'abc', 'abc' != 'abd', 'a' < 'b', 'b' > 'a')
print([1, 2] == [1, 2], [1] != [2])
x = 5
if x > 3 and x < 10:
    print('in')
if not x == 4:
    print('not four')
print(0.5 + 0.25 == 0.75)
