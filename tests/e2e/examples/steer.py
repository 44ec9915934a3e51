# A pupil's steering: towards the next checkpoint at power 60.
while True:
    a = adb.custreadvar("mars2gateway", "angle_next_checkpoint")
    d = a / 45
    if d > 1:
        d = 1
    if d < -1:
        d = -1
    adb.custwritevar("mars2gateway", "act_Direction_Rover", d)
    adb.custwritevar("mars2gateway", "act_Power_Rover", 60)
