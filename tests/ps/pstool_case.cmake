# One case of a pstool command: runs `TOOL COMMAND CASE.EXT` in FOLDER and
# compares with CASE.expected (the README.md of tests/ps/print and
# tests/ps/ctrl). CASE is the path below FOLDER without the extension;
# SCRATCH is a folder of the build for the files a comparison needs; with
# CLASS_ARG the tool is given the case's file name after the file.
#
# CASE.expected is what the tool prints on stdout, exit code 0 and nothing on
# stderr; or, for input the tool refuses, a first line "exit N" followed by
# what it prints on stderr, with nothing on stdout unless CASE.stdout holds
# what it prints there (input the tool read only in part). With REPRINT set,
# printed text must print unchanged again (the printer's output is a fixed
# point).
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
  if(EXISTS ${FOLDER}/${CASE}.stdout)
    file(READ ${FOLDER}/${CASE}.stdout want_out)
  endif()
endif()

# With CLASS_ARG the case's file name follows as the class to print.
set(class_name "")
if(CLASS_ARG)
  get_filename_component(class_name ${CASE} NAME)
endif()
execute_process(COMMAND ${TOOL} ${COMMAND} ${CASE}.${EXT} ${class_name}
  WORKING_DIRECTORY ${FOLDER}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

# differs(WHAT GOT WANTED): reports a difference as a unified diff (printed
# as it is: error messages would reflow it).
set(failed FALSE)
function(differs what got wanted)
  file(WRITE ${SCRATCH}/${what}.got "${got}")
  file(WRITE ${SCRATCH}/${what}.wanted "${wanted}")
  execute_process(COMMAND diff -u --label "${what} expected (${CASE}.expected)" --label "${what} printed"
                          ${SCRATCH}/${what}.wanted ${SCRATCH}/${what}.got
    OUTPUT_VARIABLE shown)
  message(NOTICE "${CASE}.${EXT}: ${what} differs:\n${shown}")
  set(failed TRUE PARENT_SCOPE)
endfunction()

if(NOT code STREQUAL want_exit)
  message(NOTICE "${CASE}.${EXT}: exit code ${code}, expected ${want_exit}")
  set(failed TRUE)
endif()
if(NOT out STREQUAL want_out)
  differs(stdout "${out}" "${want_out}")
endif()
if(NOT err STREQUAL want_err)
  differs(stderr "${err}" "${want_err}")
endif()

if(REPRINT AND want_exit STREQUAL "0")
  configure_file(${FOLDER}/${CASE}.expected ${SCRATCH}/printed.${EXT} COPYONLY)
  execute_process(COMMAND ${TOOL} ${COMMAND} printed.${EXT}
    WORKING_DIRECTORY ${SCRATCH}
    RESULT_VARIABLE again_code
    OUTPUT_VARIABLE again
    ERROR_VARIABLE again_err)
  if(NOT again_code STREQUAL "0" OR NOT again STREQUAL want_out)
    differs(reprinted "${again}${again_err}" "${want_out}")
  endif()
endif()

if(failed)
  message(FATAL_ERROR "${CASE}.${EXT}: not as ${CASE}.expected says")
endif()
