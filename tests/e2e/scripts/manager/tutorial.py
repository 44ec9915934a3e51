# A first tutorial: a welcome, then Play pointed at and pressed, then well done.
import tuto
tuto.message(text="happy:[FR]Bienvenue ![EN]Welcome!", button1="[FR]Continuer[EN]Continue")
while tuto.result() != 1:
    pass
tuto.message(text="[FR]Appuie sur Play[EN]Press Play", mode="menu", menu="play")
while tuto.result() != 100:
    pass
tuto.message(text="happy:Bravo", button1="OK")
while tuto.result() != 1:
    pass
tuto.message(text="")
