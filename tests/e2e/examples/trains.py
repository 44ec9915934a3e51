# A pupil's railway: train A straight into the station; once it has gone through, train B turned onto
# the station line and stopped there.
adb.custwritevar("mgateway", "aiguillage1_tout_droit", True)
adb.custwritevar("mgateway", "aiguillage2_tout_droit", False)
adb.custwritevar("mgateway", "marche_train_a", True)
while not adb.custreadvar("mgateway", "train_a_en_gare"):
    pass
while adb.custreadvar("mgateway", "train_a_en_gare"):
    pass
adb.custwritevar("mgateway", "marche_train_b", True)
while not adb.custreadvar("mgateway", "train_b_en_gare"):
    pass
adb.custwritevar("mgateway", "marche_train_b", False)
while True:
    pass
