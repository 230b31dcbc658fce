# Runs TOOL COMMAND with ARGS (a ;-list: IN, then the command's further
# arguments) in WORKDIR, writing OUT (`TOOL COMMAND IN OUT ...`); fails
# unless it exits 0 and `TOOL CHECK OUT` prints what the file EXPECT_OUT
# (relative to WORKDIR) holds. With IN_PLACE, IN is first copied to OUT and
# the copy is written onto itself.
cmake_minimum_required(VERSION 3.25)
list(POP_FRONT ARGS in)
file(REMOVE ${OUT})
if(IN_PLACE)
  file(COPY_FILE ${WORKDIR}/${in} ${OUT})
  set(in ${OUT})
endif()
execute_process(COMMAND ${TOOL} ${COMMAND} ${in} ${OUT} ${ARGS}
  WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT code STREQUAL 0)
  message(FATAL_ERROR "${COMMAND}: exit code ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
execute_process(COMMAND ${TOOL} ${CHECK} ${OUT}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(READ ${WORKDIR}/${EXPECT_OUT} expected)
if(NOT code STREQUAL 0 OR NOT out STREQUAL expected)
  message(SEND_ERROR "${CHECK} of the written file: exit code ${code}\n--- got:\n${out}${err}\n--- expected:\n${expected}")
endif()
