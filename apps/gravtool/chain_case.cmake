# Writes OUT, a category file of LINKS "override_by" links (c0 names c1,
# ..., the last names nothing, or c0 again with LOOP), then runs
# PROGRAM categories OUT; fails unless it ends with exit 1 (not a signal)
# and stderr matches STDERR_REGEX.
cmake_minimum_required(VERSION 3.25)
file(WRITE ${OUT} "dro_phys_cat {\n")
math(EXPR last "${LINKS} - 1")
set(i 0)
while(i LESS last)
  # In blocks: appending to one long string a link at a time is quadratic.
  set(text "")
  math(EXPR block_end "${i} + 1000")
  while(i LESS last AND i LESS block_end)
    math(EXPR next "${i} + 1")
    string(APPEND text "  c${i} {\n    parentDesc = \"dro_base\"\n    override_by = \"c${next}\"\n  }\n")
    set(i ${next})
  endwhile()
  file(APPEND ${OUT} "${text}")
endwhile()
if(LOOP)
  file(APPEND ${OUT} "  c${last} {\n    parentDesc = \"dro_base\"\n    override_by = \"c0\"\n  }\n}\n")
else()
  file(APPEND ${OUT} "  c${last} {\n    parentDesc = \"dro_base\"\n  }\n}\n")
endif()
execute_process(COMMAND ${PROGRAM} categories ${OUT}
  RESULT_VARIABLE code
  OUTPUT_QUIET
  ERROR_VARIABLE err)
if(NOT code STREQUAL 1 OR NOT err MATCHES "${STDERR_REGEX}")
  message(SEND_ERROR "exit code ${code}, expected 1\nstderr:\n${err}")
endif()
