// The keep-alive call of long loads: lets the application shell pump its
// window messages and periodic services while a loader is busy.
//
// The application shell installs its hook when it starts
// (apInstallKeepAlive, app/ap_keep_alive_service.h); until then the call
// does nothing. Loaders call it between pieces of work; once the main
// thread is recorded (osGetMainThreadId), only its calls reach the hook and
// calls from any other thread return at once.
//
// A long load also asks apLoadStopRequested between pieces of work, so that
// a shut-down requested meanwhile ends it instead of waiting for it.
//
// Work that loads and frames share (the material setup of objects) calls
// the keep-alive between objects; inside a frame that call must do nothing:
// pumping window messages and running the event services while the scene
// is being walked would let a handler change or remove what the walk
// holds, and costs system calls per object. Such a frame step holds an
// apKEEP_ALIVE_PAUSE.
#pragma once

// progress: the fraction done in [0, 1], or -1.0 when no fraction is known.
typedef void (*apKEEP_ALIVE_HOOK)(float progress);

// Installs the hook (null: none); returns the previous one.
apKEEP_ALIVE_HOOK apSetKeepAliveHook(apKEEP_ALIVE_HOOK hook);
void apKeepAliveDuringLoad(float progress);

// While one lives on a thread, apKeepAliveDuringLoad on that thread returns
// at once (pauses nest). apLoadStopRequested still asks its query, but a
// quit request still among the window messages is not seen until the
// pause ends.
class apKEEP_ALIVE_PAUSE {
public:
    apKEEP_ALIVE_PAUSE();
    ~apKEEP_ALIVE_PAUSE();
    apKEEP_ALIVE_PAUSE(const apKEEP_ALIVE_PAUSE&) = delete;
    apKEEP_ALIVE_PAUSE& operator=(const apKEEP_ALIVE_PAUSE&) = delete;
};
// Whether the calling thread holds a pause.
bool apKeepAlivePaused();

// Whether a long load should give up because the program is shutting down
// (a closed window, SIGTERM, "ExitGame"). On the main thread it first runs
// apKeepAliveDuringLoad(-1.0), so that a quit request still waiting among
// the window messages is seen; then it asks the stop query the shell
// installs (whether APP_QUIT is set). False while no query is installed.
// Any thread may ask: the query must answer on any thread.
typedef bool (*apLOAD_STOP_QUERY)();
// Installs the query (null: none); returns the previous one.
apLOAD_STOP_QUERY apSetLoadStopQuery(apLOAD_STOP_QUERY query);
bool apLoadStopRequested();
