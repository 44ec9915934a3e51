import time
import robot
robot.bip.playfrequency(440)
while True:
    time.sleep(1)
