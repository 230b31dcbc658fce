# Runs TOOL (usertool) through one story in HOME_DIR, whose "docs" folder
# the test's environment makes the documents folder: `user` twice (the same
# kept id), `user` with a malformed user.id (a new id, named on stderr),
# `pack` and `unpack` of saves.dat (the bytes come back), then `unpack` of
# a damaged and of a missing file (stderr, exit 1, the file as it was,
# nothing written); then the saves over a "maps" of its own: no continue
# record, a checkpoint opened and saved, an unknown one refused, a damaged
# saves.dat read as the defaults and kept before the next save.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR})
set(saves "${HOME_DIR}/docs/Torvexion Saves")

# expect(NAME EXIT STDOUT_REGEX STDERR_REGEX ARGS...): one run and its checks;
# its stdout is left in run_out.
function(expect name exit out_regex err_regex)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${HOME_DIR} TIMEOUT 30
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "${exit}" OR NOT out MATCHES "${out_regex}" OR NOT err MATCHES "${err_regex}")
    message(SEND_ERROR "${name}: usertool ${ARGN}: exit ${code} (expected ${exit})\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND id -un OUTPUT_VARIABLE login OUTPUT_STRIP_TRAILING_WHITESPACE)
set(guid "\\{[0-9A-F]+-[0-9A-F]+-[0-9a-f]+-[0-9A-F]+-[0-9A-F]+\\}")
expect(first-user 0 "^user 0: \"${login}\", id ${guid}, signed in, offline, primary\n$" "^$" user)
set(first "${run_out}")
file(READ "${saves}/user.id" kept)
string(STRIP "${kept}" kept)
string(FIND "${first}" "id ${kept}," at)
if(at LESS 0)
  message(SEND_ERROR "user.id holds ${kept}, the tool said ${first}")
endif()
expect(same-user 0 "^user 0: " "^$" user)
if(NOT run_out STREQUAL first)
  message(SEND_ERROR "a second run names another user:\n${first}${run_out}")
endif()

# A malformed id is replaced by a new one, and the error output names it.
file(WRITE "${saves}/user.id" "not an id\n")
expect(malformed-id 1 "^user 0: \"${login}\", id ${guid}, signed in, offline, primary\n$"
       "^usertool: [^\n]*user\.id: not a user id; the new id ${guid} replaces it" user)
if(run_out STREQUAL first)
  message(SEND_ERROR "a malformed user.id kept the old id")
endif()

file(WRITE ${HOME_DIR}/payload.txt "the saves of a whole campaign\n")
expect(pack 0 "^usertool: saves\\.dat: saved 30 bytes \\(result 0\\)\n$" "^$" pack saves.dat payload.txt)
expect(unpack 0 "^usertool: saves\\.dat: loaded 30 bytes \\(result 0\\)\n$" "^$" unpack saves.dat back.txt)
file(READ ${HOME_DIR}/back.txt back)
if(NOT back STREQUAL "the saves of a whole campaign\n")
  message(SEND_ERROR "unpack gave back other bytes: ${back}")
endif()

file(APPEND "${saves}/saves.dat" "x")
file(SHA256 "${saves}/saves.dat" before)
expect(damaged 1 "^$" "^usertool: saves\\.dat: damaged \\(result 2\\)\n$" unpack saves.dat damaged.txt)
file(SHA256 "${saves}/saves.dat" after)
if(NOT before STREQUAL after OR EXISTS ${HOME_DIR}/damaged.txt)
  message(SEND_ERROR "a damaged file was changed, or its payload written")
endif()

file(REMOVE "${saves}/saves.dat")
expect(missing 1 "^$" "^usertool: saves\\.dat: unreadable \\(result 5\\)\n$" unpack saves.dat missing.txt)
if(EXISTS "${saves}/saves.dat" OR EXISTS ${HOME_DIR}/missing.txt)
  message(SEND_ERROR "a load of a missing file wrote something")
endif()
set(maps_dir ${HOME_DIR}/maps)
file(WRITE ${maps_dir}/maps.ps "maps {\n  sp_maps = [ { id = \"demo\"; checkpoints = [ { id = \"start\" }, { id = \"crate\" } ] } ]\n}\n")
expect(no-continue 0 "^continue: none\n$" "^$" saves ${maps_dir})
expect(checkpoint 0 "^usertool: demo/crate opened, saves\\.dat saved\n$" "^$" checkpoint ${maps_dir} demo crate)
expect(continue 0 "^continue: demo crate\n$" "^$" saves ${maps_dir})
expect(unknown-checkpoint 1 "^$" "^usertool: demo/nowhere: not a checkpoint of " checkpoint ${maps_dir} demo nowhere)
expect(no-maps 1 "^$" "^usertool: ${HOME_DIR}: no \"maps\" to read" saves ${HOME_DIR})

file(APPEND "${saves}/saves.dat" "x")
file(SHA256 "${saves}/saves.dat" before)
expect(damaged-saves 1 "^$" "usertool: saves\\.dat: damaged, defaults used\n$" saves ${maps_dir})
file(SHA256 "${saves}/saves.dat" after)
if(NOT before STREQUAL after OR EXISTS "${saves}/saves.dat.bad")
  message(SEND_ERROR "reading a damaged saves.dat changed the save folder")
endif()
expect(kept 0 "^usertool: demo/start opened, saves\\.dat saved\n$" "kept as [^\n]*saves\\.dat\\.bad before the save\n"
       checkpoint ${maps_dir} demo start)
file(SHA256 "${saves}/saves.dat.bad" kept)
if(NOT kept STREQUAL before)
  message(SEND_ERROR "saves.dat.bad does not hold the damaged file")
endif()
expect(after-kept 0 "^continue: demo start\n$" "^$" saves ${maps_dir})
file(REMOVE_RECURSE ${HOME_DIR})
