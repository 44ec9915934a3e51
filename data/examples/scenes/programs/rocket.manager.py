# Lancement de fusée : la séquence démarrée, le lancement donné une fois le compte à rebours écoulé, puis la
# fusée au-dessus de 150 m ; perdu si elle explose ou si le lancement est donné trop tôt.
import manager
while manager.systemproperty(1000, "Lancement") < 1:
    pass
while manager.startedsystems("Pilote") < 1:
    pass
manager.writecustomobject("rocket1gateway", "affichemoi", "[FR]Lancement de fusée : démarre la séquence (start_sim), attends la fin du compte à rebours (timeup) puis donne le lancement (launch). Ferme ce message avec OK.[EN]Rocket launch: start the sequence (start_sim), wait for the countdown to end (timeup), then give the launch (launch). Close this message with OK.")
manager.setstepnumbers(3)
k = 0
while k < 3:
    if manager.readcustomobject("rocket1gateway", "fail"):
        manager.abort("[FR]La fusée a explosé[EN]The rocket exploded")
        break
    if manager.readcustomobject("rocket1gateway", "launch") and not manager.readcustomobject("rocket1gateway", "timeup"):
        manager.abort("[FR]Lancement trop tôt[EN]Launched too early")
        break
    if k == 0 and manager.readcustomobject("rocket1gateway", "start_sim"):
        k = 1
        manager.endstep(1)
    if k == 1 and manager.readcustomobject("rocket1gateway", "launch"):
        k = 2
        manager.endstep(2)
    if k == 2 and manager.readcustomobject("rocket1gateway", "Altitude_fusee") > 150:
        k = 3
        manager.endstep(3)
