# Ton programme : une fois la boîte de bienvenue fermée, libère la grue et règle la poussée de son moteur
# (act_Power, 0 à 100) pour descendre doucement ; largue le câble quand le rover touche presque le sol.
while not adb.custreadvar("marsgateway", "affichageencours"):
    pass
while adb.custreadvar("marsgateway", "affichageencours"):
    pass
adb.custwritevar("marsgateway", "Start_sim", True)
while True:
    altitude = adb.custreadvar("marsgateway", "etat_capteur_Altitude_Rover")
    adb.custwritevar("marsgateway", "act_Power", 0)
