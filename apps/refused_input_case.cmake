# Runs `TOOL VERB... INPUT AFTER...` (VERB and AFTER ;-lists, AFTER may be
# empty) for INPUT a FIFO, a folder and a 3 GB sparse file (made in
# SCRATCH) and /dev/zero; fails unless each run ends at once (no waiting on
# the FIFO, no reading of the endless device or the huge file) with exit
# code 1 and exactly "NAME: INPUT: cannot read: REASON" on stderr, NAME
# being the tool's own.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH} ${SCRATCH}/input.folder)
execute_process(COMMAND mkfifo ${SCRATCH}/input.fifo RESULT_VARIABLE made)
if(NOT made STREQUAL 0)
  message(FATAL_ERROR "mkfifo: ${made}")
endif()
execute_process(COMMAND truncate -s 3G ${SCRATCH}/input.huge RESULT_VARIABLE made)
if(NOT made STREQUAL 0)
  message(FATAL_ERROR "truncate: ${made}")
endif()
get_filename_component(name ${TOOL} NAME)
foreach(case "input.fifo=not a regular file" "/dev/zero=not a regular file" "input.folder=Is a directory"
             "input.huge=File too large")
  string(REGEX MATCH "^([^=]+)=(.+)$" matched "${case}")
  set(input ${CMAKE_MATCH_1})
  set(reason ${CMAKE_MATCH_2})
  if(NOT input MATCHES "^/")
    set(input ${SCRATCH}/${input})
  endif()
  # The bound only keeps a tool that waits from holding the test: a correct
  # one ends long before it.
  execute_process(COMMAND ${TOOL} ${VERB} ${input} ${AFTER}
    WORKING_DIRECTORY ${SCRATCH}
    TIMEOUT 30
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(want "${name}: ${input}: cannot read: ${reason}\n")
  if(NOT code STREQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL want)
    message(SEND_ERROR "${name} ${VERB} ${input}: exit ${code}\nstdout:\n${out}\nstderr:\n${err}\nexpected stderr:\n${want}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
