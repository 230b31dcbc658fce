// The engine's shut-down sequence: the body of apAPPLICATION::ShutDown.
//
// It runs after the main loop, or right after a failed start-up, and stops
// the game's systems in roughly the reverse order of start-up, in 25 steps
// (apGetShutdownSteps): the level stops (APP_LEVEL_RUNNING cleared), the
// application's ReleaseGameManagers runs (each layer its own part, then the
// module registry's release pass), the parameter-script loader for scripts
// goes, the collision world's delay actor and the input system are released,
// the video layer shuts down, the script-system actor terminates every
// running script and leaves with the rest of the actor manager's objects,
// and the store-platform callback object is deleted and the store platform
// shut down. Steps whose systems are not built yet have nothing to release
// (docs/stand-ins.md lists them). Every step tolerates a system that was
// never made.
//
// After the steps the background file tasks finish (a user-data save in
// progress is written to its end, apShutdownFinishFileTasks, for at most
// apSHUTDOWN_TASK_WAIT_MS), and apShutdownSequence ends the process with
// the exit code (pltExit; 0 unless apSetExitCode said otherwise): nothing
// after it runs,
// so the main window stays open to the end and the singletons, the
// application object and the event managers are left to the process's end.
// apShutdownRelease is everything before the exit (tests run it and go on);
// it also destroys the global configuration and the parameter-script
// loader, stops the math module (m3dTerm: the global noise) and last runs
// the release pass of the lazily made singletons (ReleaseRegisteredGlobals),
// so that a test process can start again.
//
// Main thread only.
#pragma once

#include <cstdint>

struct apSHUTDOWN_STEP {
    int32_t number;          // 1..25
    const char* operation;   // what the step releases
    void (*run)();
};

constexpr int32_t apSHUTDOWN_STEP_COUNT = 25;
// How long the exit waits at most for background file tasks.
constexpr uint32_t apSHUTDOWN_TASK_WAIT_MS = 10000;

const apSHUTDOWN_STEP* apGetShutdownSteps();

// Called before each step runs; answers the previous hook.
typedef void (*apSHUTDOWN_STEP_HOOK)(const apSHUTDOWN_STEP& step);
apSHUTDOWN_STEP_HOOK apSetShutdownStepHook(apSHUTDOWN_STEP_HOOK hook);

// Runs the background task list's update until it holds no task, yielding
// between updates while a task cannot go on, for at most `maxMilliseconds`.
// True when the list emptied.
bool apShutdownFinishFileTasks(uint32_t maxMilliseconds);

void apShutdownRelease();
// The exit code apShutdownSequence ends the process with: 0 unless set (a
// start-up that failed sets 1).
void apSetExitCode(int code);
int apGetExitCode();
[[noreturn]] void apShutdownSequence();
