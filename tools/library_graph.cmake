# The library graph: each of our libraries (engine_*, game_*, platform (and its platform_* layers),
# torvexion_entry) with the libraries it links directly, one sorted line
# each, from the dependency graph CMake writes (cmake --graphviz).
#
#   cmake -DSOURCE=DIR -DSCRATCH=DIR [-DGENERATOR=NAME] -DOUT=FILE [-DDOT=FILE] -P library_graph.cmake
#       configures SOURCE in the folder SCRATCH (without tests), writes the
#       graph to FILE (./dev graph writes docs/library-graph.txt) and, with
#       DOT, the same graph in graphviz's language, its text's SHA-256 in
#       the graph's comment (./dev graph draws docs/library-graph.svg from it)
#   cmake -DSOURCE=DIR -DSCRATCH=DIR [-DGENERATOR=NAME] -DEXPECTED=FILE [-DPICTURE=FILE] -P library_graph.cmake
#       the same, but compares with FILE and fails when they differ (a test
#       of ./dev test); with PICTURE, also when that drawing does not carry
#       the SHA-256 of the graph's text (drawn from another graph)
#
# Either way it fails when the graph has a cycle.
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE SCRATCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "library_graph: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED OUT AND NOT DEFINED EXPECTED)
  message(FATAL_ERROR "library_graph: set OUT (write) or EXPECTED (compare)")
endif()
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()

# Libraries only, without the per-target files and the outside libraries.
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/CMakeGraphVizOptions.cmake [[
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_EXECUTABLES FALSE)
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
]])
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G ${GENERATOR} -DBUILD_TESTING=OFF
          --graphviz=${SCRATCH}/libraries.dot
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "library_graph: configuring ${SOURCE} failed:\n${output}")
endif()

# Nodes:  "node3" [ label = "engine_ds", shape = octagon ];
# Edges:  "node3" -> "node5"  // engine_ds -> engine_os
set(own_name "^(engine_[a-z0-9_]+|game_[a-z0-9_]+|platform|platform_[a-z0-9_]+|torvexion_entry)$")
file(STRINGS ${SCRATCH}/libraries.dot lines)
set(libraries)
foreach(line IN LISTS lines)
  if(line MATCHES "^ *\"node[0-9]+\" \\[ label = \"([^\"]+)\"")
    set(name ${CMAKE_MATCH_1})
    if(name MATCHES "${own_name}")
      list(APPEND libraries ${name})
      set(deps_${name})
    endif()
  elseif(line MATCHES "^ *\"node[0-9]+\" -> \"node[0-9]+\" .*// ([^ ]+) -> ([^ ]+)$")
    set(from ${CMAKE_MATCH_1})
    set(to ${CMAKE_MATCH_2})
    if(from MATCHES "${own_name}" AND to MATCHES "${own_name}")
      list(APPEND deps_${from} ${to})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES libraries)
list(SORT libraries)
if(NOT libraries)
  message(FATAL_ERROR "library_graph: no libraries in ${SCRATCH}/libraries.dot")
endif()

set(text "# The library graph: each library of the engine, the game and the platform\n")
string(APPEND text "# layer with the libraries it links directly (CMake's dependency graph).\n")
string(APPEND text "# Written by ./dev graph; a test of ./dev test fails when the build differs.\n")
foreach(name IN LISTS libraries)
  list(REMOVE_DUPLICATES deps_${name})
  list(SORT deps_${name})
  list(JOIN deps_${name} " " joined)
  if(joined)
    string(APPEND text "${name}: ${joined}\n")
  else()
    string(APPEND text "${name}:\n")
  endif()
endforeach()

# Cycles: take away, round by round, every library whose dependencies are
# all taken; what stays holds a cycle.
set(left ${libraries})
set(done)
while(left)
  set(taken)
  foreach(name IN LISTS left)
    set(ready TRUE)
    foreach(dep IN LISTS deps_${name})
      if(NOT dep IN_LIST done)
        set(ready FALSE)
        break()
      endif()
    endforeach()
    if(ready)
      list(APPEND taken ${name})
    endif()
  endforeach()
  if(NOT taken)
    list(JOIN left ", " cyclic)
    message(FATAL_ERROR "library_graph: the library graph has a cycle among: ${cyclic}")
  endif()
  list(APPEND done ${taken})
  list(REMOVE_ITEM left ${taken})
endwhile()

string(SHA256 text_hash "${text}")
set(picture_mark "library graph sha256 ${text_hash}")

if(DEFINED OUT)
  file(WRITE ${OUT} "${text}")
  list(LENGTH libraries count)
  message(STATUS "library_graph: ${count} libraries written to ${OUT}")
  if(DEFINED DOT)
    # Dependencies below their users: the platform layer at the bottom, the
    # game at the top. The engine's libraries are boxes.
    set(dot "digraph libraries {\n  comment=\"${picture_mark}\";\n  rankdir=TB;\n")
    string(APPEND dot "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n")
    foreach(name IN LISTS libraries)
      if(name MATCHES "^game_|^torvexion_entry$")
        string(APPEND dot "  \"${name}\" [shape=ellipse];\n")
      elseif(name MATCHES "^platform")
        string(APPEND dot "  \"${name}\" [shape=hexagon];\n")
      else()
        string(APPEND dot "  \"${name}\";\n")
      endif()
      foreach(dep IN LISTS deps_${name})
        string(APPEND dot "  \"${name}\" -> \"${dep}\";\n")
      endforeach()
    endforeach()
    string(APPEND dot "}\n")
    file(WRITE ${DOT} "${dot}")
  endif()
else()
  if(EXISTS ${EXPECTED})
    file(READ ${EXPECTED} recorded)
  else()
    set(recorded "")
  endif()
  if(NOT recorded STREQUAL text)
    file(WRITE ${SCRATCH}/library-graph.txt "${text}")
    message(FATAL_ERROR "library_graph: the library graph of the build differs from ${EXPECTED}; "
                        "run ./dev graph to record it (the build's graph: ${SCRATCH}/library-graph.txt)")
  endif()
  message(STATUS "library_graph: ${EXPECTED} matches the build")
  if(DEFINED PICTURE)
    if(EXISTS ${PICTURE})
      file(READ ${PICTURE} picture)
    else()
      set(picture "")
    endif()
    string(FIND "${picture}" "${picture_mark}" at)
    if(at LESS 0)
      message(FATAL_ERROR "library_graph: ${PICTURE} was not drawn from this graph; run ./dev graph to draw it again")
    endif()
    message(STATUS "library_graph: ${PICTURE} is drawn from it")
  endif()
endif()
