print(0 or 5, 3 and 'x')
