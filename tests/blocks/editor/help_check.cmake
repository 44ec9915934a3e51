# vantor-blockeditor --help lists every command of its script language.
execute_process(COMMAND ${HARNESS} --help OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 10)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--help: status ${rc}")
endif()
foreach(form "move X Y" "press | release" "drag X1 Y1 X2 Y2 [N]" "wheel N" "touch ID began|moved|ended X Y"
        "type TEXT" "key DESC" "tap KEY" "button NAME" "click NAME" "dragpalette CAT ID X Y" "dragblock N DX DY"
        "clickliteral N K" "clickzone ID" "clickcategory N" "frames N" "seconds S" "live SECONDS"
        "waitfile PATH SECONDS" "simulation on|off" "open | close" "watch on|off" "dump layout"
        "block INDEX ID X Y CX CY AREA2Y AREA3Y" "dump program" "dump text" "dump state" "dump field"
        "dump dropdown" "shot FILE" "screenshot FILE" "expect LINE" "expect count N")
  string(FIND "${out}" "${form}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "--help does not list \"${form}\":\n${out}")
  endif()
endforeach()
