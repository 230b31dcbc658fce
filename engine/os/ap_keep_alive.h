// The keep-alive call of long loads: lets the application shell pump its
// window messages and periodic services while a loader is busy.
//
// The application shell installs its hook when it starts
// (apInstallKeepAlive, app/ap_keep_alive_service.h); until then the call
// does nothing. Loaders call it between pieces of work; once the main
// thread is recorded (osGetMainThreadId), only its calls reach the hook and
// calls from any other thread return at once.
#pragma once

// progress: the fraction done in [0, 1], or -1.0 when no fraction is known.
typedef void (*apKEEP_ALIVE_HOOK)(float progress);

// Installs the hook (null: none); returns the previous one.
apKEEP_ALIVE_HOOK apSetKeepAliveHook(apKEEP_ALIVE_HOOK hook);
void apKeepAliveDuringLoad(float progress);
