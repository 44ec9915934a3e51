class Animal:
    def __init__(self, name):
        self.name = name
    def speak(self):
        return self.name + ' makes a sound'
class Dog(Animal):
    def speak(self):
        return self.name + ' barks'
a = Animal('cat')
d = Dog('rex')
print(a.speak())
print(d.speak())
d.age = 3
print(d.age + 1)
class Counter:
    def __init__(self, start=10):
        self.n = start
    def add(self, k=1):
        self.n = self.n + k
        return self.n
c = Counter()
c.add()
c.add(k=5)
print(c.n, Counter(2).n)
