# Ton programme : démarre la séquence (start_sim), attends la fin du compte à rebours (timeup) puis
# donne le lancement (launch).
adb.custwritevar("rocket1gateway", "start_sim", True)
while True:
    fini = adb.custreadvar("rocket1gateway", "timeup")
