# Runs PROGRAM with ARGS (a ;-list); fails unless the exit code is EXIT,
# stdout matches the regular expression STDOUT_REGEX and, when given,
# stderr matches STDERR_REGEX.
cmake_minimum_required(VERSION 3.25)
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
