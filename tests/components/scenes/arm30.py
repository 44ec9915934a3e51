import time
import monrobotn2
monrobotn2.brasgauche.setangle(30)
while True:
    time.sleep(1)
