# Ton programme : libère la grue (Start_sim) et règle la poussée de son moteur (act_Power, 0 à 100) pour
# descendre doucement ; largue le câble (act_Release_Cable) quand le rover touche presque le sol, puis
# fais remonter la grue.
adb.custwritevar("marsgateway", "Start_sim", True)
while True:
    altitude = adb.custreadvar("marsgateway", "etat_capteur_Altitude_Rover")
    adb.custwritevar("marsgateway", "act_Power", 0)
