# Ton programme : le rover lit l'angle vers le prochain checkpoint et tourne vers lui.
while True:
    a = adb.custreadvar("mars3gateway", "angle_next_checkpoint")
    adb.custwritevar("mars3gateway", "act_Power_Rover", 0)
