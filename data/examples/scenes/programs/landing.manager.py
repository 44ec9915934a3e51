# Atterrissage sur Mars : le câble largué, puis le rover posé intact et immobile 2 s ; perdu si le rover ou
# la grue s'écrase.
import manager
import time
while manager.systemproperty(1000, "Atterrissage") < 1:
    pass
while manager.startedsystems("Pilote") < 1:
    pass
manager.writecustomobject("marsgateway", "affichemoi", "[FR]Bienvenue sur Mars ! Appuie sur OK pour passer en gravité martienne. Ton programme pose le rover : libère la grue (Start_sim), règle sa poussée (act_Power) et largue le câble (act_Release_Cable) près du sol.[EN]Welcome to Mars! Press OK to switch to Mars gravity. Your program lands the rover: free the crane (Start_sim), set its thrust (act_Power) and drop the cable (act_Release_Cable) near the ground.")
manager.setstepnumbers(2)
k = 0
still = -1
while k < 2:
    if manager.readcustomobject("marsgateway", "rover_destroyed") or manager.readcustomobject("marsgateway", "skycrane_destroyed"):
        manager.abort("[FR]Écrasement ![EN]Crash!")
        break
    if k == 0 and manager.readcustomobject("marsgateway", "act_Release_Cable"):
        k = 1
        manager.endstep(1)
    if k == 1:
        low = manager.readcustomobject("marsgateway", "etat_capteur_Altitude_Rover") < 0.3
        slow = manager.readcustomobject("marsgateway", "etat_capteur_Speed_Rover") < 0.5
        if low and slow:
            if still < 0:
                still = time.clock()
            elif time.clock() - still >= 2:
                k = 2
                manager.endstep(2)
        else:
            still = -1
