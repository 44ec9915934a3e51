parts = 'x=1;y=2;z=3'.split(';')
total = 0
for p in parts:
    kv = p.split('=')
    total = total + len(kv[0]) + len(kv[1])
print(total, ';'.join(parts).replace('=', ':'))
s = ''
for c in 'abc':
    s = c + s
print(s, s[0:1], s.find('a'))
