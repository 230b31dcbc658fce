# Runs PROGRAM with ARGS (a ;-list); fails unless the exit code is EXIT,
# stdout matches the regular expression STDOUT_REGEX and, when given,
# stderr matches STDERR_REGEX and does not match STDERR_NOT_REGEX. With
# RSQRT it runs three times, with the square-root estimate at each of its
# settings (tools/rsqrt_modes.cmake).
#
# With DATA (a data folder, or a path that does not exist) and WORKDIR the
# program runs from WORKDIR/bin with WORKDIR/PREBUILD/PS linked to DATA, the
# place the configuration's "Level.pathPS" names beside the executable,
# WORKDIR/preload linked to the build's archives, WORKDIR/SHADERS_2 to
# the build's shader sources, WORKDIR/PREBUILD/SWF holding links to the
# data's movies, the build's font and the build's video folder, and
# WORKDIR/PREBUILD/TEXTURES linked to the build's textures.
#
# With PLANT as well (a ;-list of RELPATH=WHAT, RELPATH below WORKDIR) the
# data folder is copied instead, and each RELPATH is made anew: WHAT "fifo"
# a FIFO, "folder" an empty folder, "device" a link to /dev/zero, "none"
# nothing (the file is taken away), anything else a copy of the file at that
# path (an archive planted below "preload" takes the place of the build's
# archives).
# A RELPATH's missing folders are made.
#
# With NOT_THERE (a path) the run fails when something is at that path
# after the program ended (a file it must not have written).
#
# With SAVE (a folder) each run's exit code, stdout and stderr are written
# there and nothing is checked; with SAVED instead of PROGRAM the checks
# read what such a run wrote (several checks of one run of the game).
cmake_minimum_required(VERSION 3.25)
# The working folder is made anew before each run, so that every run starts
# from the same files.
set(program_built ${PROGRAM})
macro(prepare_workdir)
  set(PROGRAM ${program_built})
  if(DEFINED DATA)
    file(REMOVE_RECURSE ${WORKDIR})
    file(MAKE_DIRECTORY ${WORKDIR}/bin ${WORKDIR}/PREBUILD)
    file(CREATE_LINK ${PROGRAM} ${WORKDIR}/bin/torvexion COPY_ON_ERROR)
    if(EXISTS ${DATA} AND DEFINED PLANT)
      file(COPY ${DATA}/ DESTINATION ${WORKDIR}/PREBUILD/PS)
    elseif(EXISTS ${DATA})
      file(CREATE_LINK ${DATA} ${WORKDIR}/PREBUILD/PS SYMBOLIC)
    endif()
    # The movies ("CONFIG.PathToGFX"), as in the build tree: a folder of
    # links to the data's movies and to the build's font beside them, and
    # the build's video folder ("CONFIG.PathToUSM") in it.
    get_filename_component(program_folder ${PROGRAM} DIRECTORY)
    file(MAKE_DIRECTORY ${WORKDIR}/PREBUILD/SWF)
    file(GLOB movies RELATIVE ${WORKDIR}/PREBUILD/PS ${WORKDIR}/PREBUILD/PS/*.gfx)
    foreach(movie IN LISTS movies)
      file(CREATE_LINK ${WORKDIR}/PREBUILD/PS/${movie} ${WORKDIR}/PREBUILD/SWF/${movie} SYMBOLIC)
    endforeach()
    if(EXISTS ${program_folder}/../PREBUILD/SWF/DejaVuSans.ttf)
      file(CREATE_LINK ${program_folder}/../PREBUILD/SWF/DejaVuSans.ttf ${WORKDIR}/PREBUILD/SWF/DejaVuSans.ttf SYMBOLIC)
    endif()
    if(EXISTS ${program_folder}/../PREBUILD/SWF/video)
      file(CREATE_LINK ${program_folder}/../PREBUILD/SWF/video ${WORKDIR}/PREBUILD/SWF/video SYMBOLIC)
    endif()
    # The build's textures ("TexPath.Path"), which the level's flares load
    # when they are made.
    if(EXISTS ${program_folder}/../PREBUILD/TEXTURES)
      file(CREATE_LINK ${program_folder}/../PREBUILD/TEXTURES ${WORKDIR}/PREBUILD/TEXTURES SYMBOLIC)
    endif()
    foreach(plant IN LISTS PLANT)
      string(REGEX MATCH "^([^=]+)=(.+)$" matched "${plant}")
      if(NOT matched)
        message(FATAL_ERROR "PLANT entry '${plant}' is not RELPATH=WHAT")
      endif()
      set(target ${WORKDIR}/${CMAKE_MATCH_1})
      set(what ${CMAKE_MATCH_2})
      get_filename_component(target_folder ${target} DIRECTORY)
      file(MAKE_DIRECTORY ${target_folder})
      file(REMOVE_RECURSE ${target})
      if(what STREQUAL "fifo")
        execute_process(COMMAND mkfifo ${target} RESULT_VARIABLE made)
        if(NOT made EQUAL 0)
          message(FATAL_ERROR "mkfifo ${target} failed")
        endif()
      elseif(what STREQUAL "folder")
        file(MAKE_DIRECTORY ${target})
      elseif(what STREQUAL "device")
        file(CREATE_LINK /dev/zero ${target} SYMBOLIC)
      elseif(what STREQUAL "none")
        # taken away above
      else()
        file(COPY_FILE ${what} ${target})
      endif()
    endforeach()
    # The build's archives, where "Preload.arcPath" looks from WORKDIR/bin,
    # unless an archive was planted there.
    if(EXISTS ${program_folder}/../preload AND NOT EXISTS ${WORKDIR}/preload)
      file(CREATE_LINK ${program_folder}/../preload ${WORKDIR}/preload SYMBOLIC)
    endif()
    # The shader sources, where "Level.pathSHDR_2" looks from WORKDIR/bin.
    if(EXISTS ${program_folder}/../SHADERS_2)
      file(CREATE_LINK ${program_folder}/../SHADERS_2 ${WORKDIR}/SHADERS_2 SYMBOLIC)
    endif()
    set(PROGRAM ${WORKDIR}/bin/torvexion)
  endif()
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/../../tools/rsqrt_modes.cmake)
foreach(mode IN LISTS rsqrt_modes)
  rsqrt_mode_enter(${mode})
  if(DEFINED SAVED)
    foreach(part code out err)
      if(NOT EXISTS ${SAVED}/${mode}.${part})
        message(FATAL_ERROR "${rsqrt_note}the shared run did not write ${SAVED}/${mode}.${part}")
      endif()
      file(READ ${SAVED}/${mode}.${part} ${part})
    endforeach()
  else()
    prepare_workdir()
    execute_process(COMMAND ${PROGRAM} ${ARGS}
      RESULT_VARIABLE code
      OUTPUT_VARIABLE out
      ERROR_VARIABLE err)
  endif()
  if(DEFINED SAVE)
    file(WRITE ${SAVE}/${mode}.code "${code}")
    file(WRITE ${SAVE}/${mode}.out "${out}")
    file(WRITE ${SAVE}/${mode}.err "${err}")
    continue()
  endif()
  if(NOT code STREQUAL EXIT)
    message(SEND_ERROR "${rsqrt_note}exit code ${code}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT out MATCHES "${STDOUT_REGEX}")
    message(SEND_ERROR "${rsqrt_note}stdout does not match '${STDOUT_REGEX}'\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(DEFINED STDERR_REGEX AND NOT err MATCHES "${STDERR_REGEX}")
    message(SEND_ERROR "${rsqrt_note}stderr does not match '${STDERR_REGEX}'\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(DEFINED STDERR_NOT_REGEX AND err MATCHES "${STDERR_NOT_REGEX}")
    message(SEND_ERROR "${rsqrt_note}stderr matches '${STDERR_NOT_REGEX}'\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(DEFINED NOT_THERE AND (EXISTS "${NOT_THERE}" OR IS_SYMLINK "${NOT_THERE}"))
    message(SEND_ERROR "${rsqrt_note}${NOT_THERE} was written")
  endif()
endforeach()
