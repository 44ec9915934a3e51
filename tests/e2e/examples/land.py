# A pupil's landing: down at a speed that shrinks with the height, the cable let go just above the
# ground, then the crane climbs away; it waits for the welcome box to be closed (Mars gravity).
while not adb.custreadvar("marsgateway", "affichageencours"):
    pass
while adb.custreadvar("marsgateway", "affichageencours"):
    pass
adb.custwritevar("marsgateway", "Start_sim", True)
released = False
while True:
    alt = adb.custreadvar("marsgateway", "etat_capteur_Altitude_Rover")
    v = adb.custreadvar("marsgateway", "etat_capteur_Speed")
    if not released and alt < 0.25:
        adb.custwritevar("marsgateway", "act_Release_Cable", True)
        released = True
    if released:
        p = 11 + 10 * (2 - v)
    else:
        target = alt / 4
        if target > 6:
            target = 6
        if target < 0.4:
            target = 0.4
        p = 19 + 10 * (-target - v)
    if p > 100:
        p = 100
    if p < 0:
        p = 0
    adb.custwritevar("marsgateway", "act_Power", p)
