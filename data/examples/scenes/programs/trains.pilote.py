# Ton programme : règle les deux aiguillages avant le départ, puis fais rouler les trains jusqu'à la gare
# l'un après l'autre.
adb.custwritevar("mgateway", "aiguillage1_tout_droit", True)
adb.custwritevar("mgateway", "aiguillage2_tout_droit", True)
while True:
    a = adb.custreadvar("mgateway", "train_a_en_gare")
