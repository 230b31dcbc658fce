# `phystool asset pack TEXT OUT` (PROGRAM) over something already at OUT in
# SCRATCH. With CUT the file-size limit is zero (as a full disk would cut the
# write; SIGXFSZ ignored, so the write fails with EFBIG) over an old file;
# with FIFO a FIFO is at OUT. Fails unless phystool exits 1 at once with
# "phystool: cannot write" on the error stream and the old file (or the
# FIFO) is left as it was, with no temporary beside it.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(out ${SCRATCH}/out.hkx)
if(DEFINED FIFO)
  execute_process(COMMAND mkfifo ${out} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo ${out} failed")
  endif()
  set(limit ":")
else()
  file(WRITE ${out} "the old file")
  set(limit "ulimit -f 0")
endif()
# A FIFO opened for writing would wait for a reader: the time-out says so.
execute_process(COMMAND sh -c "trap '' XFSZ; ${limit}; exec \"$0\" \"$@\"" ${PROGRAM} asset pack ${TEXT} ${out}
  TIMEOUT 20
  RESULT_VARIABLE code
  OUTPUT_VARIABLE stdout
  ERROR_VARIABLE stderr)
file(GLOB left RELATIVE ${SCRATCH} ${SCRATCH}/*)
if(NOT code STREQUAL 1 OR NOT stderr MATCHES "^phystool: cannot write \"[^\"]*out.hkx\": [^\n]+\n$" OR
   NOT left STREQUAL "out.hkx")
  message(SEND_ERROR "exit ${code}\nstderr:\n${stderr}\nfiles left: ${left}")
endif()
if(DEFINED FIFO)
  execute_process(COMMAND test -p ${out} RESULT_VARIABLE not_fifo)
  if(NOT not_fifo EQUAL 0)
    message(SEND_ERROR "out.hkx is no FIFO any more")
  endif()
else()
  file(READ ${out} kept)
  if(NOT kept STREQUAL "the old file")
    message(SEND_ERROR "out.hkx holds: ${kept}")
  endif()
endif()
