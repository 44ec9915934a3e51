x = 3 # a comment with a quote ' in it
print('#1', "time.sleep", 'math.sin')
mytime = 2
print(x, mytime)
