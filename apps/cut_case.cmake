# Runs `TOOL VERB... CUT` (VERB a ;-list) for copies of FIXTURES/INPUT cut to each size of
# CASES (a ;-list of SIZE=STDERR_REGEX, made in SCRATCH with truncate);
# fails unless each run ends with exit 1, nothing on stdout and stderr
# matching its regex: a file cut short is refused, never read as whole.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
get_filename_component(name ${INPUT} NAME)
foreach(case IN LISTS CASES)
  string(REGEX MATCH "^([0-9]+)=(.*)$" matched "${case}")
  set(size ${CMAKE_MATCH_1})
  set(want ${CMAKE_MATCH_2})
  set(cut ${SCRATCH}/${size}_${name})
  file(COPY_FILE ${FIXTURES}/${INPUT} ${cut})
  execute_process(COMMAND truncate -s ${size} ${cut} RESULT_VARIABLE made)
  if(NOT made STREQUAL 0)
    message(FATAL_ERROR "truncate: ${made}")
  endif()
  execute_process(COMMAND ${TOOL} ${VERB} ${cut}
    WORKING_DIRECTORY ${SCRATCH}
    TIMEOUT 30
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT code STREQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "${want}")
    message(SEND_ERROR "${VERB} cut at ${size} bytes: exit ${code}\nstdout:\n${out}\nstderr:\n${err}\nexpected stderr to match:\n${want}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
