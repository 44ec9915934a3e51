print(input())
print(input() + 1)
words = [input(), 'b']
print(words)
