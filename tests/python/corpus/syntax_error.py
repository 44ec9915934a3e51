print(1)
x = (1 +
