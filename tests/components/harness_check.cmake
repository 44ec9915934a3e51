# Runs vantor-device with ARGS (a ;-list) and compares its output with the expected text.
execute_process(COMMAND ${HARNESS} ${ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vantor-device failed (${rc}): ${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs:\n${out}\nexpected:\n${expected}")
endif()
