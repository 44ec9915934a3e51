import time
import robot
robot.ecran.show("A")
while True:
    time.sleep(1)
