# Runs TOOL (usertool) through user 0's configuration in HOME_DIR, whose
# "docs" folder the test's environment makes the documents folder: a value
# read from the defaults, set and saved, read back by the next run; then a
# damaged user.dat: the error on stderr, the default value, the file as it
# was, and a set that is not saved.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR})
set(saves "${HOME_DIR}/docs/Torvexion Saves")

# expect(NAME EXIT STDOUT_REGEX STDERR_REGEX ARGS...): one run and its checks.
function(expect name exit out_regex err_regex)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${HOME_DIR} TIMEOUT 30
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "${exit}" OR NOT out MATCHES "${out_regex}" OR NOT err MATCHES "${err_regex}")
    message(SEND_ERROR "${name}: usertool ${ARGN}: exit ${code} (expected ${exit})\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

expect(default 0 "^usertool: user 0: Multiplayer\\.PlayerName = \"Player1\"\n$" "^$"
       config get Multiplayer.PlayerName)
expect(set 0 "^usertool: user 0: Sound\\.Volume = 0\\.250* \\(saved\\)\n$" "^$" config set Sound.Volume 0.25)
expect(get 0 "^usertool: user 0: Sound\\.Volume = 0\\.250*\n$" "^$" config get Sound.Volume)
expect(text 0 "^usertool: user 0: Multiplayer\\.PlayerName = \"Ada\" \\(saved\\)\n$" "^$"
       config set Multiplayer.PlayerName Ada)
expect(both 0 "^usertool: user 0: Sound\\.Volume = 0\\.250*\n$" "^$" config get Sound.Volume)
expect(missing 1 "^$" "^usertool: user 0: Sound\\.NoSuchKey: no such key\n$" config get Sound.NoSuchKey)

file(WRITE "${saves}/user.dat" "not a storage file")
file(SHA256 "${saves}/user.dat" before)
expect(damaged-get 0 "^usertool: user 0: Sound\\.Volume = 1\\.0*\n$" "^usertool: user\\.dat: ShowConfigCorrupted\n$"
       config get Sound.Volume)
expect(damaged-set 1 "^usertool: user 0: Sound\\.Volume = 0\\.50* \\(not saved\\)\n$"
       "^usertool: user\\.dat: ShowConfigCorrupted\n$" config set Sound.Volume 0.5)
file(SHA256 "${saves}/user.dat" after)
if(NOT before STREQUAL after OR EXISTS "${saves}/user.dat.bad")
  message(SEND_ERROR "a damaged user.dat was changed or copied")
endif()
file(REMOVE_RECURSE ${HOME_DIR})
