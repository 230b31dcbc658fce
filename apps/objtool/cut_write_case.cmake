# Runs `TOOL COMMAND IN out.EXT ARGS...` in SCRATCH with the file-size limit
# at zero (as a full disk would cut the write; SIGXFSZ ignored, so the write
# fails with EFBIG) over an old out.EXT; fails unless the tool exits 1 with
# "objtool: out.EXT: cannot write: File too large", the old file is whole
# and nothing else is left in SCRATCH (no temporary).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
list(POP_FRONT ARGS in)
get_filename_component(in_name ${in} NAME)
file(COPY_FILE ${WORKDIR}/${in} ${SCRATCH}/${in_name})
set(out out.${EXT})
file(WRITE ${SCRATCH}/${out} "the old file")
execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"" ${TOOL} ${COMMAND} ${in_name} ${out} ${ARGS}
  WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE stdout
  ERROR_VARIABLE stderr)
file(READ ${SCRATCH}/${out} kept)
file(GLOB left RELATIVE ${SCRATCH} ${SCRATCH}/*)
list(SORT left)
set(want_left ${in_name} ${out})
list(SORT want_left)
if(NOT code STREQUAL 1 OR NOT stderr STREQUAL "objtool: ${out}: cannot write: File too large\n" OR
   NOT kept STREQUAL "the old file" OR NOT left STREQUAL want_left)
  message(SEND_ERROR "${COMMAND}: exit ${code}\nstderr:\n${stderr}\n${out} holds: ${kept}\nfiles left: ${left}")
endif()
