# Runs vantor-blocks on a fixture and compares its output with the expected text.
execute_process(COMMAND ${HARNESS} ${PROGRAM} --steps ${STEPS} --keys ${KEYS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vantor-blocks failed (${rc}): ${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs:\n${out}\nexpected:\n${expected}")
endif()
