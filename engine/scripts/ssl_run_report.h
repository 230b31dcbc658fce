// The game's report of script run-time errors.
//
// While the report is on, every run-time failure of a script (an unknown
// identifier, a string past the length limit, a call the object does not
// answer, ...) reaches the engine's error output (os/os_log_output.h), so
// that it shows on stderr in every run of the game:
//   FILE:LINE: run-time error in function 'F': MESSAGE
// for a script the script-system actor read from a record file (the line
// counted in the file), and
//   run-time error in function 'F' (line N of its script): MESSAGE
// for any other script code. The run time forms its failure messages only
// while someone reads them: the report reads them for as long as it is on.
//
// The script start-up turns it on and the shut-down off
// (scripts/ssl_init.h). Main thread only, like the scripts.
#pragma once

// Installs the report as the run time's run-error and message hooks
// (ssl/ssl_func.h, ssl/ssl_obj_ref.h), replacing whatever was set.
void sslStartRunErrorReport();
// Removes both hooks where they are still the report's.
void sslStopRunErrorReport();
