# Deux trains : le train A en gare, puis le train B en gare ; perdu sur un déraillement ou une collision.
import manager
while manager.systemproperty(1000, "Chemin de fer") < 1:
    pass
while manager.startedsystems("Pilote") < 1:
    pass
manager.writecustomobject("mgateway", "affichemoi", "[FR]Deux trains : amène le train A en gare, puis le train B, sans déraillement ni collision. Ferme ce message avec OK.[EN]Two trains: bring train A into the station, then train B, with no derailment and no collision. Close this message with OK.")
manager.setstepnumbers(2)
k = 0
while k < 2:
    if manager.readcustomobject("mgateway", "etat_deraillement_train_a") or manager.readcustomobject("mgateway", "etat_deraillement_train_b"):
        manager.abort("[FR]Déraillement ![EN]Derailment!")
        break
    if manager.readcustomobject("mgateway", "etat_capteur_locomotive_colision") or manager.readcustomobject("mgateway", "etat_capteur_locomotive2_colision"):
        manager.abort("[FR]Collision ![EN]Collision!")
        break
    if k == 0 and manager.readcustomobject("mgateway", "train_a_en_gare"):
        k = 1
        manager.endstep(1)
    if k == 1 and manager.readcustomobject("mgateway", "train_b_en_gare"):
        k = 2
        manager.endstep(2)
