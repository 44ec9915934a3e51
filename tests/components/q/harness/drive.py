import time
import car
car.setthrottle(100)
while True:
    time.sleep(1)
