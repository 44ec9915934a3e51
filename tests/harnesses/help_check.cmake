# HARNESS --help (and -h) prints a usage line on stdout and exits 0.
foreach(flag --help -h)
  execute_process(COMMAND ${HARNESS} ${flag} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 10)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: ")
    message(FATAL_ERROR "${HARNESS} ${flag}: status ${rc}\nstdout: ${out}\nstderr: ${err}")
  endif()
endforeach()
