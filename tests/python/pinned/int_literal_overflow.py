print('before')
x = 3000000000
print(x)
