import ev4
ev4.show("H")
