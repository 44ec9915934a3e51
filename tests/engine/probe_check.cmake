execute_process(COMMAND ${VANTOR} --headless --frames 50 --frame-time 0.05 --probe
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vantor --probe failed (${rc}):\n${out}")
endif()
if(NOT out MATCHES "fixed steps with physics stepping off: 125\n")
  message(FATAL_ERROR "expected 125 fixed steps:\n${out}")
endif()
# Made in frame 1's update, the spawned object starts before any update of frame 2.
if(NOT out MATCHES "frame 1: spawned awake.*frame 2: spawned start\nframe 2: spawned first update")
  message(FATAL_ERROR "spawned object not started before the next frame's update:\n${out}")
endif()
