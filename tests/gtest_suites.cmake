# Run after a test program is linked (cmake -P): lists its tests and writes
# CTEST_FILE, which registers one ctest test per GoogleTest suite, named
# FOLDER.SUITE (two programs may have a suite of the same name) and running
# the program with --gtest_filter=SUITE.*. A failing test prints its own
# SUITE.TEST in the suite's output ("[  FAILED  ]").
#
# -D PROGRAM=<test program> -D FOLDER=<test folder> -D CTEST_FILE=<file to write> -D LABELS=<label>
# -D TIMEOUT=<seconds> -D DISCOVERY_TIMEOUT=<seconds> -D ENV=<environment changes, '|' between them>
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${result}):\n${listing}${errors}")
endif()

# A suite's line starts in the first column and ends its name with '.'
# (typed suites add "  # TypeParam = ..."); its tests follow, indented.
string(REPLACE "|" ";" env "${ENV}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ .#][^ .]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND content
      "add_test([==[${FOLDER}.${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${FOLDER}.${suite}]==] PROPERTIES LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT}\n"
      "  ENVIRONMENT_MODIFICATION [==[${env}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
