# Holds the docs to what a newcomer reads in a few minutes and to what the
# programs do, as the tree grows. Fails with one line per miss:
#   - sizes, in characters: README.md at most 8,000, docs/architecture.md
#     15,000, docs/benchmarks.md and each page of docs/benchmarks/ 20,000
#     (tools/bench_table.sh writes them, a row per figure: the cap keeps rows
#     terse),
#     every README.md below engine/, game/, platform/ and apps/ 4,000;
#   - every library of docs/library-graph.txt is named in
#     docs/architecture.md, as `LIBRARY` or as its folder (`engine/x` for
#     engine_x);
#   - every program of apps/ has a row in README.md's table of programs
#     ("| `NAME` | what it does | try |"), and that row's second cell names
#     every verb of the program's usage text: the word after the program's
#     name at the start of each alternative ("usage: NAME VERB ... | NAME
#     VERB|VERB ...", one alternative or more a line); words with capitals
#     or a leading "-" are arguments and options, not verbs.
#
# SOURCE_DIR is the checkout; PROGRAMS a list of NAME=PATH, the programs of
# apps/ as built (an empty PATH: a folder of apps/ that builds no program of
# its name). A program's usage text is what `PATH --help` prints, or, when
# that has no "usage:" line, what it prints on a command it does not know.
cmake_minimum_required(VERSION 3.25)

set(problems "")

# char_count(FILE VAR): the characters of a UTF-8 file (its bytes but the
# continuation bytes).
function(char_count path var)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" pairs "${hex}")
  list(FILTER pairs INCLUDE REGEX "^[89ab]")
  list(LENGTH pairs continuations)
  math(EXPR chars "${bytes} - ${continuations}")
  set(${var} ${chars} PARENT_SCOPE)
endfunction()

# at_most(RELPATH LIMIT): a miss when the file is longer.
macro(at_most relpath limit)
  if(NOT EXISTS ${SOURCE_DIR}/${relpath})
    string(APPEND problems "${relpath}: missing\n")
  else()
    char_count(${SOURCE_DIR}/${relpath} length)
    if(length GREATER ${limit})
      string(APPEND problems "${relpath}: ${length} characters, at most ${limit}\n")
    endif()
  endif()
endmacro()

at_most(README.md 8000)
at_most(docs/architecture.md 15000)
at_most(docs/benchmarks.md 20000)
file(GLOB bench_pages RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/benchmarks/*.md)
foreach(page IN LISTS bench_pages)
  at_most(${page} 20000)
endforeach()
file(GLOB_RECURSE folder_readmes RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/engine/*/README.md ${SOURCE_DIR}/game/*/README.md
     ${SOURCE_DIR}/platform/README.md ${SOURCE_DIR}/platform/*/README.md ${SOURCE_DIR}/apps/*/README.md)
list(SORT folder_readmes)
foreach(readme IN LISTS folder_readmes)
  at_most(${readme} 4000)
endforeach()

# The libraries of the graph in the map.
file(READ ${SOURCE_DIR}/docs/architecture.md architecture)
file(STRINGS ${SOURCE_DIR}/docs/library-graph.txt graph_lines REGEX "^[a-z0-9_]+:")
foreach(line IN LISTS graph_lines)
  string(REGEX REPLACE ":.*" "" library "${line}")
  string(REGEX REPLACE "^(engine|game|platform)_" "\\1/" folder "${library}")
  string(FIND "${architecture}" "`${library}`" as_library)
  string(FIND "${architecture}" "`${folder}`" as_folder)
  if(as_library LESS 0 AND as_folder LESS 0)
    string(APPEND problems "docs/architecture.md: does not name the library `${library}` of docs/library-graph.txt\n")
  endif()
endforeach()

# The programs' rows.
file(STRINGS ${SOURCE_DIR}/README.md readme_lines)
foreach(entry IN LISTS PROGRAMS)
  string(REGEX MATCH "^([^=]+)=(.*)$" matched "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(program "${CMAKE_MATCH_2}")
  if(program STREQUAL "")
    string(APPEND problems "apps/${name}: builds no program named ${name}\n")
    continue()
  endif()
  # The row: its second cell, an escaped bar kept as a plain one.
  set(row "")
  foreach(line IN LISTS readme_lines)
    if(line MATCHES "^\\| `${name}` \\|")
      set(row "${line}")
      break()
    endif()
  endforeach()
  if(row STREQUAL "")
    string(APPEND problems "README.md: no row for the program `${name}` of apps/${name}\n")
    continue()
  endif()
  string(REPLACE "\\|" "<bar>" row "${row}")
  string(REGEX REPLACE "^\\| [^|]* \\| ([^|]*) \\|.*$" "\\1" what "${row}")
  string(REPLACE "<bar>" "|" what "${what}")

  execute_process(COMMAND ${program} --help RESULT_VARIABLE code OUTPUT_VARIABLE usage ERROR_VARIABLE usage_err)
  if(NOT usage MATCHES "usage:")
    set(usage "${usage_err}")
  endif()
  if(NOT usage MATCHES "usage:")
    execute_process(COMMAND ${program} no-such-command RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE usage)
  endif()
  if(NOT usage MATCHES "usage:")
    string(APPEND problems "apps/${name}: neither `${name} --help` nor a command it does not know prints a usage\n")
    continue()
  endif()

  # The verbs: each line, its "usage:" dropped, in alternatives at " | ";
  # the word after the program's name where an alternative starts with it.
  string(REPLACE ";" "<semicolon>" usage "${usage}")
  string(REPLACE "\n" ";" usage_lines "${usage}")
  set(verbs "")
  foreach(line IN LISTS usage_lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^usage:[ \t]*(.*)$")
      set(line "${CMAKE_MATCH_1}")
    endif()
    string(REPLACE " | " ";" alternatives "${line}")
    foreach(alternative IN LISTS alternatives)
      string(STRIP "${alternative}" alternative)
      if(alternative MATCHES "^${name} ([^ ]+)")
        string(REPLACE "|" ";" words "${CMAKE_MATCH_1}")
        foreach(word IN LISTS words)
          if(word MATCHES "^[a-z][a-z0-9_-]*$")
            list(APPEND verbs "${word}")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES verbs)
  foreach(verb IN LISTS verbs)
    if(NOT what MATCHES "(^|[^a-zA-Z0-9_-])${verb}([^a-zA-Z0-9_-]|$)")
      string(APPEND problems "README.md: the row of `${name}` does not name its verb `${verb}` (`${name} --help`)\n")
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  # As it is, a line a miss (an error message would reflow it).
  message(NOTICE "${problems}")
  string(REGEX MATCHALL "\n" misses "${problems}")
  list(LENGTH misses miss_count)
  message(FATAL_ERROR "docs: ${miss_count} misses above: what a newcomer reads has fallen out of step")
endif()
list(LENGTH PROGRAMS program_count)
list(LENGTH folder_readmes readme_count)
message(STATUS "docs: sizes held (${readme_count} folder READMEs), ${program_count} programs' verbs in README.md")
