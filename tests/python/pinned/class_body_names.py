class K:
    v = 7
    def get(self):
        return v
    def twice(self):
        return get(self) * 2
print(K().get())
print(K().twice())
