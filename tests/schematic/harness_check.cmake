# Runs vantor-schematic as a user does: a merged dump, an unknown class, bad arguments, a converted circuit.
set(MK ${SOURCE}/tools/mkaso.py)
set(ASO ${SOURCE}/tests/schematic/aso)
foreach(f five item12 unknown batterylamp buttons)
  execute_process(COMMAND python3 ${MK} ${ASO}/${f}.json ${WORK}/${f}.aso RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "mkaso ${f}: ${r}")
  endif()
endforeach()

file(WRITE ${WORK}/badscene.json "{\"objects\": [], \"cables\": [{\"from\": \"a/b\", \"to\": \"c\"}]}")

function(expect code out)
  execute_process(COMMAND ${HARNESS} ${ARGN} RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT r EQUAL ${code})
    message(FATAL_ERROR "${ARGN}: exit ${r}, wanted ${code}\n${o}${e}")
  endif()
  string(FIND "${o}${e}" "${out}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${ARGN}: no '${out}' in\n${o}${e}")
  endif()
endfunction()

expect(0 "#5 asi_light model=3" ${WORK}/five.aso ${WORK}/item12.aso --dump)
expect(0 "txt //ASIITEM___5:ACO=light.aco" ${WORK}/five.aso ${WORK}/item12.aso --dump)
expect(1 "unknown Foo.aco" ${WORK}/unknown.aso --dump)
expect(2 "usage" ${WORK}/five.aso)
expect(2 "bad --set" ${WORK}/five.aso --set x --dump)
expect(0 "clear #FFFFFFFF" ${WORK}/five.aso --calls)
expect(0 "wire w0 n" ${WORK}/batterylamp.aso --cable 2-4 --cable 3-5 --netlist)
expect(0 "o1.light -0.624988973667135 -4.49993750110263" ${WORK}/batterylamp.aso --cable 2-4 --cable 3-5 --steps 1 --values)
# The netlist read back by vantor-circuit gives the live circuit's numbers after the same tick.
get_filename_component(BIN ${HARNESS} DIRECTORY)
execute_process(COMMAND ${HARNESS} ${WORK}/batterylamp.aso --cable 2-4 --cable 3-5 --netlist
                COMMAND ${BIN}/vantor-circuit - --ticks 1 RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
string(FIND "${o}" "0.624988973667136 4.5 0.624988973667584 6.24988973667584E-05 -0.624988973667135 -4.49993750110263" at)
if(NOT r EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "--netlist | vantor-circuit -: exit ${r}\n${o}${e}")
endif()

# Pointer scripts: a push button held (zone (25, 10)-(45, 30)), pressed and released between two paints, a
# latching button toggled, the same turned by a quarter (drawn and hit at x 210..230, y 25..45); nothing
# reaches the symbols outside run mode.
file(WRITE ${WORK}/hold.txt "down left 35 20\npaint\n")
file(WRITE ${WORK}/clicks.txt "down left 35 20\nup left 35 20\ndown left 135 20\nup left 135 20\ndown left 220 35\nup left 220 35\npaint\n")
expect(0 "value #0 1" ${WORK}/buttons.aso --run --events ${WORK}/hold.txt --dump)
expect(0 "value #0 0\nvalue #1 1\nvalue #2 1" ${WORK}/buttons.aso --run --events ${WORK}/clicks.txt --dump)
expect(0 "value #0 0\nvalue #1 0\nvalue #2 0" ${WORK}/buttons.aso --events ${WORK}/clicks.txt --dump)

# A device scene from the library with its cables: the switch closed lights the bulb and the meter reads 4.5 V.
expect(0 "meter digits=4500 decimals=3" --scene ${SOURCE}/data/examples/circuit-bulb.json --on circuit/switch --steps 50 --values)
expect(0 "switch stat=false" --scene ${SOURCE}/data/examples/circuit-bulb.json --steps 5 --values)
expect(1 "no object" --scene ${WORK}/badscene.json --values)
expect(0 "" --sheet contact.aco ${WORK}/sheet-contact.png)
expect(2 "unknown symbol class" --sheet nothing.aco ${WORK}/x.png)
