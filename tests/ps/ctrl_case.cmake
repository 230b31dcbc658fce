# One case of tests/ps/ctrl: runs `TOOL ctrl CASE.ctrl` in FOLDER and compares
# with CASE.expected (README.md there). CASE is the path below FOLDER without
# the extension; SCRATCH is a folder of the build for the files a comparison
# needs.
#
# CASE.expected is what the tool prints on stdout, exit code 0 and nothing on
# stderr; or, for a file the tool refuses, a first line "exit N" followed by
# what it prints on stderr, with nothing on stdout.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${SCRATCH})
file(READ ${FOLDER}/${CASE}.expected expected)
set(want_exit 0)
set(want_out "${expected}")
set(want_err "")
if(expected MATCHES "^exit ([0-9]+)\n")
  set(want_exit ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^exit [0-9]+\n" "" want_err "${expected}")
  set(want_out "")
endif()

execute_process(COMMAND ${TOOL} ctrl ${CASE}.ctrl
  WORKING_DIRECTORY ${FOLDER}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(failed FALSE)
function(differs what got wanted)
  file(WRITE ${SCRATCH}/${what}.got "${got}")
  file(WRITE ${SCRATCH}/${what}.wanted "${wanted}")
  execute_process(COMMAND diff -u --label "${what} expected (${CASE}.expected)" --label "${what} printed"
                          ${SCRATCH}/${what}.wanted ${SCRATCH}/${what}.got
    OUTPUT_VARIABLE shown)
  message(NOTICE "${CASE}.ctrl: ${what} differs:\n${shown}")
  set(failed TRUE PARENT_SCOPE)
endfunction()

if(NOT code STREQUAL want_exit)
  message(NOTICE "${CASE}.ctrl: exit code ${code}, expected ${want_exit}")
  set(failed TRUE)
endif()
if(NOT out STREQUAL want_out)
  differs(stdout "${out}" "${want_out}")
endif()
if(NOT err STREQUAL want_err)
  differs(stderr "${err}" "${want_err}")
endif()

if(failed)
  message(FATAL_ERROR "${CASE}.ctrl: not as ${CASE}.expected says")
endif()
