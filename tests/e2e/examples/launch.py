# A pupil's launch: the sequence started, launch given once the countdown is over.
adb.custwritevar("rocket1gateway", "start_sim", True)
while not adb.custreadvar("rocket1gateway", "timeup"):
    pass
adb.custwritevar("rocket1gateway", "launch", True)
while True:
    pass
