# Runs PROGRAM with ARGS (a ;-list); fails unless the exit code is EXIT,
# stdout matches the regular expression STDOUT_REGEX and, when given,
# stderr matches STDERR_REGEX and does not match STDERR_NOT_REGEX.
#
# With DATA (a data folder, or a path that does not exist) and WORKDIR the
# program runs from WORKDIR/bin with WORKDIR/PREBUILD/PS linked to DATA, the
# place the configuration's "Level.pathPS" names beside the executable.
cmake_minimum_required(VERSION 3.25)
if(DEFINED DATA)
  file(REMOVE_RECURSE ${WORKDIR})
  file(MAKE_DIRECTORY ${WORKDIR}/bin ${WORKDIR}/PREBUILD)
  file(CREATE_LINK ${PROGRAM} ${WORKDIR}/bin/torvexion COPY_ON_ERROR)
  if(EXISTS ${DATA})
    file(CREATE_LINK ${DATA} ${WORKDIR}/PREBUILD/PS SYMBOLIC)
  endif()
  set(PROGRAM ${WORKDIR}/bin/torvexion)
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT code STREQUAL EXIT)
  message(SEND_ERROR "exit code ${code}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT out MATCHES "${STDOUT_REGEX}")
  message(SEND_ERROR "stdout does not match '${STDOUT_REGEX}'\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED STDERR_REGEX AND NOT err MATCHES "${STDERR_REGEX}")
  message(SEND_ERROR "stderr does not match '${STDERR_REGEX}'\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED STDERR_NOT_REGEX AND err MATCHES "${STDERR_NOT_REGEX}")
  message(SEND_ERROR "stderr matches '${STDERR_NOT_REGEX}'\nstdout:\n${out}\nstderr:\n${err}")
endif()
