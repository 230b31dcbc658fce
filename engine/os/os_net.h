// Reference-counted start-up of the socket layer.
//
// The first osNetStartup prepares the process for sockets: a write to a
// socket whose peer has gone must report an error rather than stop the
// program, so SIGPIPE is ignored. The last osNetShutdown puts the previous
// SIGPIPE disposition back. Calls in between only count holders.
#pragma once

void osNetStartup();
void osNetShutdown();
// Whether the first start-up succeeded.
bool osNetIsStarted();

// How often the platform start-up and clean-up actually ran (diagnostics).
int osNetGetStartupRuns();
int osNetGetCleanupRuns();
