# Runs `TOOL extract FILE KIND NAME OUT` in WORKDIR; fails unless it exits 0
# and OUT holds the bytes of the file EXPECT (relative to WORKDIR).
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} extract ${FILE} ${KIND} ${NAME} ${OUT}
  WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT code STREQUAL 0)
  message(FATAL_ERROR "extract: exit code ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${WORKDIR}/${EXPECT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(SEND_ERROR "${OUT} differs from ${EXPECT}")
endif()
