print(True + 1)
