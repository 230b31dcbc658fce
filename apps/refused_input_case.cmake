# Runs `TOOL VERB INPUT` for INPUT a FIFO (made in SCRATCH) and /dev/zero;
# fails unless each run ends at once (no waiting on the FIFO, no reading of
# the endless device) with exit code 1 and exactly
# "NAME: INPUT: cannot read: not a regular file" on stderr, NAME being the
# tool's own.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND mkfifo ${SCRATCH}/input.fifo RESULT_VARIABLE made)
if(NOT made STREQUAL 0)
  message(FATAL_ERROR "mkfifo: ${made}")
endif()
get_filename_component(name ${TOOL} NAME)
foreach(input ${SCRATCH}/input.fifo /dev/zero)
  # The bound only keeps a tool that waits from holding the test: a correct
  # one ends long before it.
  execute_process(COMMAND ${TOOL} ${VERB} ${input}
    WORKING_DIRECTORY ${SCRATCH}
    TIMEOUT 30
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(want "${name}: ${input}: cannot read: not a regular file\n")
  if(NOT code STREQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL want)
    message(SEND_ERROR "${name} ${VERB} ${input}: exit ${code}\nstdout:\n${out}\nstderr:\n${err}\nexpected stderr:\n${want}")
  endif()
endforeach()
