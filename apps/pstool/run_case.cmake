# Runs TOOL with ARGS (a ;-list) in WORKDIR; fails unless the exit code is
# EXIT and, when given, stdout and stderr equal the files EXPECT_OUT and
# EXPECT_ERR (names relative to WORKDIR). With RSQRT it runs three times,
# with the square-root estimate at each of its settings
# (tools/rsqrt_modes.cmake).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../tools/rsqrt_modes.cmake)

# compare(ACTUAL_TEXT EXPECTED_FILE WHAT)
function(compare actual file what)
  if(file)
    file(READ ${WORKDIR}/${file} expected)
    if(NOT actual STREQUAL expected)
      message(SEND_ERROR "${rsqrt_note}${what} differs from ${file}\n--- got:\n${actual}\n--- expected:\n${expected}")
    endif()
  endif()
endfunction()

foreach(mode IN LISTS rsqrt_modes)
  rsqrt_mode_enter(${mode})
  execute_process(COMMAND ${TOOL} ${ARGS}
    WORKING_DIRECTORY ${WORKDIR}
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT code STREQUAL EXIT)
    message(SEND_ERROR "${rsqrt_note}exit code ${code}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  compare("${out}" "${EXPECT_OUT}" stdout)
  compare("${err}" "${EXPECT_ERR}" stderr)
endforeach()
