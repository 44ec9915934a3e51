s = 'the quick brown fox'
print(s.find('quick'), s.find('zebra'))
print(s.replace('o', '0'))
words = s.split(' ')
print(len(words), words[1])
print('-'.join(words))
print('a,b,,c'.split(','))
print('x' * 3 + 'y')
t = 'hello'
print(t[1], t[1:3], t[2:], t[:2], t[0:0])
print(len('héllo'))
print("it's", 'say "hi"')
