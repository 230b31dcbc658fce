// Starting a named script.
//
// The application starts the script "main" on its first main-loop turn
// (sslStartScript with an empty parameter list). Scripts run inside the
// script-system actor, which the script subsystem builds; until then a
// start request is only recorded: sslStartScript keeps the name, starts
// nothing, and answers the request's number as its id. The script subsystem
// replaces this with the actor's StartScript in place.
//
// Main thread only.
#pragma once

#include "ds/ds_param_list.h"
#include "ds/ds_string.h"

// Records a request to start the script `name` with `params`; answers the
// request's number (0 for the first request of the run).
int sslStartScript(const dsSTRING& name, const dsVECTOR_PARAM_LIST& params);
// How many start requests named `name` were made.
int sslGetStartRequestCount(const char* name);
// Forgets every request.
void sslClearStartRequests();
