# Helpers shared by every folder's CMakeLists.

set(VANTOR_WARNINGS -Wall -Wextra)
set(VANTOR_SYSTEM_LIBS "" CACHE INTERNAL "")

# Several engineers work in one tree: a CMakeLists may name a file that is still being written. Such
# sources are left out with a warning rather than breaking everyone's configure.
function(vantor_existing out)
  set(kept "")
  foreach(f ${ARGN})
    if(IS_ABSOLUTE "${f}")
      set(p "${f}")
    else()
      set(p "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
    endif()
    if(EXISTS "${p}" OR "${f}" MATCHES "^\\$<" OR "${f}" MATCHES "^${CMAKE_BINARY_DIR}")
      list(APPEND kept "${f}")
    else()
      message(WARNING "source not found yet, left out: ${p}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# vantor_engine_area(<name> SOURCES ... [DEPS ...]): one static library per engine area (eng_<name>).
function(vantor_engine_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  vantor_existing(A_SOURCES ${A_SOURCES})
  if(NOT A_SOURCES)
    add_library(eng_${name} INTERFACE)
    target_include_directories(eng_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(eng_${name} INTERFACE ${A_DEPS})
    set_property(GLOBAL APPEND PROPERTY VANTOR_ENGINE_AREAS eng_${name})
    return()
  endif()
  add_library(eng_${name} STATIC ${A_SOURCES})
  target_include_directories(eng_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(eng_${name} PRIVATE ${VANTOR_WARNINGS})
  target_link_libraries(eng_${name} PUBLIC ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY VANTOR_ENGINE_AREAS eng_${name})
endfunction()

# vantor_system_folder(<folder> SOURCES ... [DEPS ...]): one static library per system folder
# (vantor_<folder>); vantor_system links them all. Folders call each other both ways, so DEPS may name
# other folders' libraries and the engine areas beyond core and io; the linker resolves the cycles of
# static libraries.
function(vantor_system_folder name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  vantor_existing(A_SOURCES ${A_SOURCES})
  if(NOT A_SOURCES)
    # A folder whose sources have not arrived yet: nothing to link, but callers can name it.
    add_library(vantor_${name} INTERFACE)
    target_include_directories(vantor_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(vantor_${name} INTERFACE eng_core eng_io ${A_DEPS})
    set(VANTOR_SYSTEM_LIBS ${VANTOR_SYSTEM_LIBS} vantor_${name} CACHE INTERNAL "")
    return()
  endif()
  add_library(vantor_${name} STATIC ${A_SOURCES})
  target_include_directories(vantor_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(vantor_${name} PRIVATE ${VANTOR_WARNINGS})
  # Only the engine core by default: a folder names the other engine areas it uses (eng_physics, ...)
  # in DEPS, so it does not wait for areas it never calls.
  target_link_libraries(vantor_${name} PUBLIC eng_core eng_io ${A_DEPS})
  set(VANTOR_SYSTEM_LIBS ${VANTOR_SYSTEM_LIBS} vantor_${name} CACHE INTERNAL "")
endfunction()

# vantor_test(<name> SOURCES ... LIBS ... [LABEL unit|integration|e2e|oracle]): one GoogleTest executable.
function(vantor_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  vantor_existing(A_SOURCES ${A_SOURCES})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VANTOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VANTOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()

# vantor_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program (not run by ./test).
function(vantor_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  vantor_existing(A_SOURCES ${A_SOURCES})
  if(NOT benchmark_FOUND OR NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE VANTOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# vantor_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target, built only in the fuzz build type.
function(vantor_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VANTOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VANTOR_FUZZ_TARGETS ${name})
endfunction()
