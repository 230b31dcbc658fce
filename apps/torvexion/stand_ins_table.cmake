# The table of stand-ins in docs/architecture.md, between the lines
# "<!-- stand-ins: begin" and "<!-- stand-ins: end -->", written from what
# PROGRAM -stand-ins lists (folder, name, what it stands in for).
#
#   MODE=write  rewrites the table (./dev stand-ins)
#   MODE=check  fails when the table differs, writing the expected one to
#               EXPECTED when given; fails too when the sources hold more
#               marks than the program lists (a marked file left out of the
#               program's link, or one name marked twice in a folder)
#
# SOURCE_DIR is the checkout.
cmake_minimum_required(VERSION 3.25)
set(doc ${SOURCE_DIR}/docs/architecture.md)
set(begin_marker "<!-- stand-ins: begin")
set(end_marker "<!-- stand-ins: end -->")

execute_process(COMMAND ${PROGRAM} -stand-ins RESULT_VARIABLE code OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -stand-ins: exit code ${code}\n${err}")
endif()

# One table row a line; a bar in a text would end its cell.
string(REPLACE "|" "\\|" rows "${listed}")
string(REGEX REPLACE "([^\t\n]*)\t([^\t\n]*)\t([^\n]*)\n" "| `\\1` | `\\2` | \\3 |\n" rows "${rows}")
set(table "| folder | name | what it stands in for |\n|---|---|---|\n${rows}")

file(READ ${doc} text)
string(FIND "${text}" "${begin_marker}" begin_at)
string(FIND "${text}" "${end_marker}" end_at)
if(begin_at LESS 0 OR end_at LESS begin_at)
  message(FATAL_ERROR "${doc}: no \"${begin_marker} ...\" and \"${end_marker}\" lines around the stand-ins' table")
endif()
string(SUBSTRING "${text}" ${begin_at} -1 from_begin)
string(FIND "${from_begin}" "\n" line_end)
math(EXPR table_at "${begin_at} + ${line_end} + 1")
math(EXPR table_length "${end_at} - ${table_at}")
string(SUBSTRING "${text}" ${table_at} ${table_length} current)

if(MODE STREQUAL "write")
  if(current STREQUAL table)
    message(STATUS "stand-ins: docs/architecture.md is up to date")
  else()
    string(SUBSTRING "${text}" 0 ${table_at} head)
    string(SUBSTRING "${text}" ${end_at} -1 tail)
    file(WRITE ${doc} "${head}${table}${tail}")
    message(STATUS "stand-ins: docs/architecture.md's table rewritten")
  endif()
  return()
endif()

# Every mark is a line starting with the macro's name.
file(GLOB_RECURSE sources ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/game/*.cpp
     ${SOURCE_DIR}/game/*.h ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
set(marked 0)
foreach(source ${sources})
  file(READ ${source} content)
  string(REGEX MATCHALL "(^|\n)[ \t]*TVX_STAND_IN\\(" marks "${content}")
  list(LENGTH marks count)
  math(EXPR marked "${marked} + ${count}")
endforeach()
string(REGEX MATCHALL "\n" lines "${listed}")
list(LENGTH lines listed_count)

if(NOT marked EQUAL listed_count)
  message(SEND_ERROR "stand-ins: the sources hold ${marked} marks, ${PROGRAM} -stand-ins lists ${listed_count}: "
                     "a marked source file is not linked into the program, or one name is marked twice in a folder")
endif()
if(NOT current STREQUAL table)
  set(hint "")
  if(DEFINED EXPECTED)
    file(WRITE ${EXPECTED} "${table}")
    set(hint " (the expected table: ${EXPECTED})")
  endif()
  message(SEND_ERROR "stand-ins: docs/architecture.md's table differs from ${PROGRAM} -stand-ins${hint}; "
                     "run ./dev stand-ins to rewrite it")
endif()
