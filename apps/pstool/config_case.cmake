# Runs `TOOL config` with HOME set to a fresh folder under SCRATCH, prepared
# as CASE says, and fails unless it exits 0, prints the configuration with
# Video.VIDEO_SizeX equal to SIZE_X, and leaves every file and folder under
# the home byte-for-byte as it was (nothing created, moved, saved or removed).
cmake_minimum_required(VERSION 3.25)
set(home ${SCRATCH}/home)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${home})
set(saves "${home}/Documents/Torvexion Saves")

if(CASE STREQUAL "empty_home")
  # Nothing at all: not even the documents folder may appear.
elseif(CASE STREQUAL "corrupt_copy")
  file(WRITE "${saves}/game_local.cfg" "Video = {\n  VIDEO_SizeX = 1600\n")
elseif(CASE STREQUAL "copy_equal_to_the_base")
  file(WRITE "${saves}/game_local.cfg" "Video = {\n  VIDEO_SizeX = 1280\n}\n")
elseif(CASE STREQUAL "changed_copy")
  file(WRITE "${saves}/game_local.cfg" "Video = {\n  VIDEO_SizeX = 1600\n}\n")
elseif(CASE STREQUAL "stale_temporary")
  file(WRITE "${saves}/game_local.cfg" "Video = {\n  VIDEO_SizeX = 1600\n}\n")
  file(WRITE "${saves}/game_local.cfg.tmpAbC123" "Video = {\n  VIDEO_Si")
elseif(CASE STREQUAL "documents_is_a_file")
  file(WRITE "${home}/Documents" "not a folder")
elseif(CASE STREQUAL "copy_in_the_data_folder")
  file(WRITE "${home}/Documents" "not a folder")
  file(WRITE "${home}/.local/share/torvexion/game_local.cfg" "Video = {\n  VIDEO_SizeX = 1600\n}\n")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

# Every path under the home, folders marked, files with their hash.
function(snapshot out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${home} ${home}/*)
  list(SORT entries)
  set(lines "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${home}/${entry}")
      string(APPEND lines "folder ${entry}\n")
    else()
      file(SHA256 "${home}/${entry}" hash)
      string(APPEND lines "file ${entry} ${hash}\n")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

snapshot(before)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DOCUMENTS_DIR --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME
          --unset=TVX_DEBUG_OUTPUT HOME=${home} ${TOOL} config
  WORKING_DIRECTORY ${home}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
snapshot(after)

if(NOT code STREQUAL "0")
  message(SEND_ERROR "exit code ${code}, expected 0\nstderr:\n${err}")
endif()
if(NOT out MATCHES "VIDEO_SizeX *= *${SIZE_X}\n")
  message(SEND_ERROR "VIDEO_SizeX is not ${SIZE_X}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT before STREQUAL after)
  message(SEND_ERROR "the home changed\n--- before:\n${before}--- after:\n${after}stderr:\n${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
