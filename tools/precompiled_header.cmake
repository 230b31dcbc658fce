# tvx_folder_options(TARGET): an interface library TARGET that holds the
# current folder's compile options and definitions (an interface library
# takes the folder's options but not its definitions), for
# tvx_precompiled_header() where the folder's programs add none of their own
# that the headers read.
function(tvx_folder_options target)
  add_library(${target} INTERFACE)
  get_directory_property(defs COMPILE_DEFINITIONS)
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS ${defs})
endfunction()

# tvx_precompiled_header(NAME TARGET HEADER...): the system headers HEADER...
# (names as in #include <HEADER>) precompiled once a build with the options
# of TARGET (the build's flags, TARGET's definitions and options), for the
# sources that then include them first. Sets tvx_NAME_pch_use to the compile
# options that use it (empty where the compiler has none of ours) and makes
# the target tvx_NAME_pch that builds it; a source compiled with other
# options (another language standard) must not take them.
#
# The header holds no path of the checkout, so the compiler cache still
# shares the units that use it between clones in different folders
# (docs/build.md): clang's is made from the headers, included as system
# headers into an empty main file, without the checkout's include folder, and
# is the same bytes in every clone; g++'s holds other bytes at each compile,
# and the compiler cache hands every clone the first.
function(tvx_precompiled_header name target)
  set(use)
  if(CMAKE_CXX_COMPILER_ID MATCHES "^(Clang|GNU)$")
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
    set(defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    list(APPEND flags ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>"
      "$<$<BOOL:${defs}>:-D$<JOIN:${defs},$<SEMICOLON>-D>>")
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/pch)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(pch ${dir}/${name}.pch)
      set(includes)
      foreach(header IN LISTS ARGN)
        list(APPEND includes -include ${header})
      endforeach()
      # Without the file's time in it, as the compiler cache needs to hash it.
      add_custom_command(OUTPUT ${pch}
        COMMAND ${CMAKE_CXX_COMPILER} ${flags} -Xclang -fno-pch-timestamp -x c++-header /dev/null
                ${includes} -o ${pch} -MD -MF ${pch}.d
        DEPFILE ${pch}.d COMMENT "Precompiling the ${name} headers" COMMAND_EXPAND_LISTS VERBATIM)
      set(use "SHELL:-include-pch ${pch}")
    else()
      # g++ takes X.gch in place of X where X is included and the .gch was
      # compiled with the same options (-Winvalid-pch says when it is not).
      set(text)
      foreach(header IN LISTS ARGN)
        string(APPEND text "#include <${header}>\n")
      endforeach()
      file(CONFIGURE OUTPUT ${dir}/${name}.h CONTENT "${text}")
      set(pch ${dir}/${name}.h.gch)
      add_custom_command(OUTPUT ${pch}
        COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${CMAKE_CXX_COMPILER} ${flags} -x c++-header ${dir}/${name}.h
                -o ${pch} -MD -MF ${pch}.d
        DEPFILE ${pch}.d COMMENT "Precompiling the ${name} headers" COMMAND_EXPAND_LISTS VERBATIM)
      set(use "SHELL:-include ${dir}/${name}.h" -Winvalid-pch)
    endif()
    add_custom_target(tvx_${name}_pch DEPENDS ${pch})
  endif()
  set(tvx_${name}_pch_use "${use}" PARENT_SCOPE)
endfunction()
