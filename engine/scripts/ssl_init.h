// Script start-up and shut-down, and the script names of the engine's
// shared value types.
//
// sslInitScriptSystem brings the game's script side up during engine
// start-up, before any class binds natives: it initialises the run time,
// names the value types scripts use ("params", "m3dV", "vector",
// "refFUNC_PTR", "refGSI_CONTEXT", "BIT_SET", and "RECIPIENT_LIST" and
// "refRecipientList" for the recipient-list handle; a name
// already registered keeps its first type), creates the "gscls" registry
// with its roots "ssl_base" and "ssl_obj", and creates and starts the
// script-system actor, and turns on the report of scripts' run-time errors
// on the error output (scripts/ssl_run_report.h). The global script
// functions and the parameter-script loader for scripts are later steps of
// the start-up.
//
// sslShutdownScriptSystem undoes it: the parameter-script loader goes, the
// actor terminates every script and the run time, leaves the actor manager
// (which destroys it at its next purge), the run-time error report goes off
// and the registry is deleted. When the actor manager destroyed the actor
// first (the application's shut-down ends every actor before the scripts),
// the registry is deleted and the run time ends.
//
// Main thread only.
#pragma once

// False only when the run time does not initialise.
bool sslInitScriptSystem();
// Nothing for the parts that do not exist.
void sslShutdownScriptSystem();
