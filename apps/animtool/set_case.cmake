# Runs `animtool tran hero.ps idle,walk,run -set hero` in an empty SCRATCH
# folder, then `animtool abd animation/hero.abd`; fails unless both end with
# 0 and the listing equals FIXTURES/hero_abd.out.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${TOOL} tran ${FIXTURES}/hero.ps idle,walk,run -set hero
  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL 0)
  message(FATAL_ERROR "tran -set: exit ${code}\n${err}")
endif()
execute_process(COMMAND ${TOOL} abd animation/hero.abd
  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${FIXTURES}/hero_abd.out expected)
if(NOT code STREQUAL 0 OR NOT out STREQUAL expected)
  message(SEND_ERROR "abd: exit ${code}\n--- got:\n${out}\n--- expected:\n${expected}\n${err}")
endif()
