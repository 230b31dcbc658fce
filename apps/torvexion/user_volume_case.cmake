# A value set with usertool comes back in the game: `usertool config set
# Sound.Volume 0.5` in a home of its own (HOME_DIR, the documents folder
# below it), then a one-frame run of PROGRAM, whose main script logs user
# 0's volume. With RSQRT the game runs in each setting of the square-root
# estimate (tools/rsqrt_modes.cmake).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR}/docs)
set(ENV{XDG_DOCUMENTS_DIR} ${HOME_DIR}/docs)
set(ENV{HOME} ${HOME_DIR})
execute_process(COMMAND ${USERTOOL} config set Sound.Volume 0.5 RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 30)
if(NOT code STREQUAL "0" OR NOT out MATCHES "\\(saved\\)")
  message(FATAL_ERROR "usertool config set: exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../tools/rsqrt_modes.cmake)
foreach(mode IN LISTS rsqrt_modes)
  rsqrt_mode_enter(${mode})
  execute_process(COMMAND ${PROGRAM} -frames 1 RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT code STREQUAL "0" OR NOT err MATCHES "main: Sound\\.Volume 0\\.50*\n")
    message(FATAL_ERROR "${rsqrt_note}torvexion -frames 1: exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${HOME_DIR})
