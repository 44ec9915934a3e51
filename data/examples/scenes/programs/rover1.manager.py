# Parcours rover : les quatre checkpoints dans l'ordre, en deux minutes au plus après le Play de l'élève.
import manager
import time
while manager.systemproperty(1000, "Parcours") < 1:
    pass
while manager.startedsystems("Pilote") < 1:
    pass
manager.setstepnumbers(4)
start = time.clock()
k = 0
manager.writecustomobject("mars2gateway", "numCheckpoint", k)
written = time.clock()
while k < 4:
    now = time.clock()
    if now - start > 120:
        manager.abort("[FR]Temps écoulé[EN]Time is up")
        break
    # La distance est lue une fois la passerelle passée au nouveau checkpoint.
    if now - written > 0.1 and manager.readcustomobject("mars2gateway", "distance_next_checkpoint") < 3:
        k = k + 1
        manager.endstep(k)
        if k < 4:
            manager.writecustomobject("mars2gateway", "numCheckpoint", k)
        written = time.clock()
