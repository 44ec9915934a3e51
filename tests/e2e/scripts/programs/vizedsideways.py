import vized
vized.motor1.setpower(-100)
vized.motor2.setpower(100)
vized.motor3.setpower(-100)
vized.motor4.setpower(100)
while True:
    pass
