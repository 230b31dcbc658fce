# The tables written from what PROGRAM -stand-ins lists (folder, name, what
# it stands in for, a line each):
#   docs/stand-ins.md      the list itself, between the lines
#                          "<!-- stand-ins: begin" and "<!-- stand-ins: end -->";
#   docs/architecture.md   the last column of the subsystems table, between
#                          "<!-- subsystems: begin" and "<!-- subsystems: end -->":
#                          the stand-ins of the folders its row names in its
#                          third column. Every folder of engine/, game/ and
#                          platform/ is named by exactly one row.
#
#   MODE=write  rewrites both (./dev stand-ins)
#   MODE=check  fails when either differs, writing the expected ones to
#               EXPECTED (the list) and EXPECTED_SUBSYSTEMS (the table)
#               when given; fails too when the sources hold more marks than
#               the program lists (a marked file left out of the program's
#               link, or one name marked twice in a folder)
#
# SOURCE_DIR is the checkout.
cmake_minimum_required(VERSION 3.25)
set(list_doc ${SOURCE_DIR}/docs/stand-ins.md)
set(table_doc ${SOURCE_DIR}/docs/architecture.md)

execute_process(COMMAND ${PROGRAM} -stand-ins RESULT_VARIABLE code OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -stand-ins: exit code ${code}\n${err}")
endif()

# read_region(DOC BEGIN END): the text of DOC in DOC_text, and the lines
# between the line starting with BEGIN and the line END in DOC_current,
# starting at DOC_at and DOC_length long.
function(read_region doc begin_marker end_marker)
  file(READ ${doc} text)
  string(FIND "${text}" "${begin_marker}" begin_at)
  string(FIND "${text}" "${end_marker}" end_at)
  if(begin_at LESS 0 OR end_at LESS begin_at)
    message(FATAL_ERROR "${doc}: no \"${begin_marker} ...\" and \"${end_marker}\" lines around the generated table")
  endif()
  string(SUBSTRING "${text}" ${begin_at} -1 from_begin)
  string(FIND "${from_begin}" "\n" line_end)
  math(EXPR at "${begin_at} + ${line_end} + 1")
  math(EXPR length "${end_at} - ${at}")
  string(SUBSTRING "${text}" ${at} ${length} current)
  set(region_text "${text}" PARENT_SCOPE)
  set(region_current "${current}" PARENT_SCOPE)
  set(region_at ${at} PARENT_SCOPE)
  set(region_length ${length} PARENT_SCOPE)
endfunction()

# The list: one table row a line; a bar in a text would end its cell.
string(REPLACE "|" "\\|" rows "${listed}")
string(REGEX REPLACE "([^\t\n]*)\t([^\t\n]*)\t([^\n]*)\n" "| `\\1` | `\\2` | \\3 |\n" rows "${rows}")
set(list_new "| folder | name | what it stands in for |\n|---|---|---|\n${rows}")
read_region(${list_doc} "<!-- stand-ins: begin" "<!-- stand-ins: end -->")
set(list_text "${region_text}")
set(list_current "${region_current}")
set(list_at ${region_at})
set(list_length ${region_length})

# The subsystems table: each row's last cell rewritten, the other cells kept.
# A row names its folders in backquotes in its third cell.
read_region(${table_doc} "<!-- subsystems: begin" "<!-- subsystems: end -->")
set(table_text "${region_text}")
set(table_current "${region_current}")
set(table_at ${region_at})
set(table_length ${region_length})

set(problems "")
set(named "")
set(table_new "")
set(rest "${table_current}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" line_end)
  if(line_end LESS 0)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${line_end} line)
    math(EXPR next "${line_end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  # A data row: six cells, the first not the header's "#" nor a rule.
  if(line MATCHES "^(\\| ([^|]*) \\| [^|]* \\| ([^|]*) \\| [^|]* \\| [^|]* \\| )[^|]* \\|$"
     AND NOT CMAKE_MATCH_2 STREQUAL "#")
    set(kept "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "`(engine|game|platform)[a-z0-9_/]*`" folders "${CMAKE_MATCH_3}")
    set(total 0)
    set(parts "")
    set(contributing 0)
    foreach(quoted ${folders})
      string(REPLACE "`" "" folder "${quoted}")
      if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
        string(APPEND problems "the subsystems table names ${folder}, which is no folder\n")
      endif()
      list(FIND named "${folder}" seen)
      if(NOT seen LESS 0)
        string(APPEND problems "the subsystems table names ${folder} in two rows\n")
      endif()
      list(APPEND named "${folder}")
      string(REGEX MATCHALL "\n${folder}\t" marks "\n${listed}")
      list(LENGTH marks count)
      if(count GREATER 0)
        math(EXPR total "${total} + ${count}")
        math(EXPR contributing "${contributing} + 1")
        list(APPEND parts "`${folder}` ${count}")
      endif()
    endforeach()
    if(total EQUAL 0)
      set(cell "-")
    elseif(contributing EQUAL 1)
      set(cell "${total}")
    else()
      list(JOIN parts ", " joined)
      set(cell "${total} (${joined})")
    endif()
    string(APPEND table_new "${kept}${cell} |\n")
  elseif(NOT line STREQUAL "")
    string(APPEND table_new "${line}\n")
  endif()
endwhile()

# Every folder with a CMakeLists.txt or a README.md is named once; so is
# every folder the program lists stand-ins of.
file(GLOB candidates LIST_DIRECTORIES true ${SOURCE_DIR}/engine/* ${SOURCE_DIR}/game/* ${SOURCE_DIR}/platform/*)
set(folders_present platform)
foreach(candidate ${candidates})
  if(EXISTS ${candidate}/CMakeLists.txt OR EXISTS ${candidate}/README.md)
    file(RELATIVE_PATH folder ${SOURCE_DIR} ${candidate})
    list(APPEND folders_present "${folder}")
  endif()
endforeach()
string(REGEX MATCHALL "\n[^\t\n]+\t" listed_folders "\n${listed}")
foreach(entry ${listed_folders})
  string(STRIP "${entry}" folder)
  list(APPEND folders_present "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders_present)
foreach(folder ${folders_present})
  list(FIND named "${folder}" seen)
  if(seen LESS 0)
    string(APPEND problems "${folder} is in no row of the subsystems table in docs/architecture.md: add it to its subsystem's row\n")
  endif()
endforeach()

if(MODE STREQUAL "write")
  if(NOT problems STREQUAL "")
    message(SEND_ERROR "stand-ins:\n${problems}")
  endif()
  foreach(which list table)
    if("${${which}_current}" STREQUAL "${${which}_new}")
      message(STATUS "stand-ins: ${${which}_doc} is up to date")
    else()
      string(SUBSTRING "${${which}_text}" 0 ${${which}_at} head)
      math(EXPR tail_at "${${which}_at} + ${${which}_length}")
      string(SUBSTRING "${${which}_text}" ${tail_at} -1 tail)
      file(WRITE ${${which}_doc} "${head}${${which}_new}${tail}")
      message(STATUS "stand-ins: ${${which}_doc}'s table rewritten")
    endif()
  endforeach()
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
if(NOT problems STREQUAL "")
  message(SEND_ERROR "stand-ins:\n${problems}")
endif()
if(NOT list_current STREQUAL list_new)
  set(hint "")
  if(DEFINED EXPECTED)
    file(WRITE ${EXPECTED} "${list_new}")
    set(hint " (the expected table: ${EXPECTED})")
  endif()
  message(SEND_ERROR "stand-ins: ${list_doc}'s table differs from ${PROGRAM} -stand-ins${hint}; "
                     "run ./dev stand-ins to rewrite it")
endif()
if(NOT table_current STREQUAL table_new)
  set(hint "")
  if(DEFINED EXPECTED_SUBSYSTEMS)
    file(WRITE ${EXPECTED_SUBSYSTEMS} "${table_new}")
    set(hint " (the expected table: ${EXPECTED_SUBSYSTEMS})")
  endif()
  message(SEND_ERROR "stand-ins: the stand-ins column of ${table_doc}'s subsystems table differs from "
                     "${PROGRAM} -stand-ins${hint}; run ./dev stand-ins to rewrite it")
endif()
