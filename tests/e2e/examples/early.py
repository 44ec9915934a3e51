# A pupil who launches at once, before the countdown is over.
adb.custwritevar("rocket1gateway", "start_sim", True)
adb.custwritevar("rocket1gateway", "launch", True)
while True:
    pass
