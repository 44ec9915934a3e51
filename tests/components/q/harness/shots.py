import time
import robot
robot.ecran.show("A")
robot.lampe.turnlight(True)
robot.couleur.setcolor(0,100,0)
while True:
    time.sleep(1)
