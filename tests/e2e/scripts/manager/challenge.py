# A two-step challenge: the cube starts to fall, then lands.
import manager
y0 = manager.systemproperty(1, "[FR]Cube")
while manager.systemproperty(1, "[FR]Cube") > y0 - 0.005:
    pass
manager.setstepnumbers(2)
while manager.systemproperty(1, "[FR]Cube") > 0.05:
    pass
manager.endstep(1)
manager.hidesystems("[FR]Texte")
manager.endstep(2)
