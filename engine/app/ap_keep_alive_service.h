// The shell's keep-alive service: what apKeepAliveDuringLoad does on the main
// thread once the shell has installed it.
//
// Every call drains the window messages (the window procedure runs inside),
// runs the application's OnLoopTurn and hands the progress value to the
// loading screen (uiSetLoadingProgress; -1 changes nothing shown). At most
// thirty times a second it also runs the services the main loop would run:
// the main thread's once-a-frame points (the string table's deferred frees,
// then the event manager's name indexes and named variables), the events
// queued for the main thread, and, only while a level loads
// (gsIsLevelLoading), the per-frame callbacks and the sound driver's update
// with the seconds since the last service run. The time a service run takes
// does not count towards the next period.
//
// Main thread only.
#pragma once

#include <cstdint>

// The clock the service reads; tests give their own.
struct apKEEP_ALIVE_CLOCK {
    uint64_t (*getTicks)();
    int64_t (*getTickFrequency)();
};

// Makes apKeepAliveDuringLoad run the service, and apLoadStopRequested
// answer whether APP_QUIT is set.
void apInstallKeepAlive();
// The service itself (the hook apInstallKeepAlive installs).
void apKeepAliveService(float progress);
// Null: the operating system's tick clock. Also forgets the last service
// run, so the next call starts a new period.
void apSetKeepAliveClock(const apKEEP_ALIVE_CLOCK* clock);
// Service runs since the process started (for tests and statistics).
int apGetKeepAliveServiceCount();
