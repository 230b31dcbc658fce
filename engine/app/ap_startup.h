// The engine's start-up sequence: the body of apAPPLICATION::Init.
//
// 129 steps in a fixed order bring every engine and game system into being:
// the data system, the platform layer, the parameter-script preprocessor and
// the configuration, the event managers, the user layer, the preload lists,
// the main window, the script side, the actor manager and the frame, the
// video driver and its settings, the user interface and the loading screen,
// sound, the level services and physics, the environment, the game's
// registration (GameInit) and the class database "initial.clsdb", and last
// the store platform's callback object. No level loads. Each step is one row
// of a table (apGetStartupSteps) with its number, the operation it runs and
// whether its failure ends the sequence; the progress steps hand a value to
// the loading screen through apKeepAliveDuringLoad (-1: keep alive only).
//
// The sequence sets APP_STARTING at step 24, copies "CONFIG.isLowViolence"
// into APP_LOW_VIOLENCE at step 25, sets APP_FOREGROUND at step 124, and
// stops at steps 55, 83 and 107 when APP_QUIT is set (a window closed or
// "ExitGame" fired while loading). "IsDebugMode" (registered with its change
// event at step 7), "VavozuRenderMode" and "GameRegion" are set to false,
// false and "other" at steps 58 to 60.
//
// A step that stops and fails ends the sequence with false at once; what it
// created stays for the shut-down sequence, which copes with the rest never
// having been made. Steps that go on are run whatever they answer.
//
// Main thread only.
#pragma once

#include <cstdint>

class apAPPLICATION;

struct apSTARTUP_STEP {
    int32_t number;          // 1..129, the row's place in the sequence
    const char* operation;   // the operation the step runs, as the table names it
    bool stops;              // a failure ends the sequence
    bool (*run)(apAPPLICATION& application);
};

constexpr int32_t apSTARTUP_STEP_COUNT = 129;
// The check points at which a pending quit ends start-up.
constexpr int32_t apSTARTUP_QUIT_CHECKS[3] = {55, 83, 107};

// The table, apSTARTUP_STEP_COUNT rows in order.
const apSTARTUP_STEP* apGetStartupSteps();

// Called before each step runs (tests record the order and inject events
// with it). Answers the previous hook; null removes it.
typedef void (*apSTARTUP_STEP_HOOK)(const apSTARTUP_STEP& step);
apSTARTUP_STEP_HOOK apSetStartupStepHook(apSTARTUP_STEP_HOOK hook);

// The number of the step that ended the last sequence with false; 0 when
// the last sequence completed (or none ran).
int32_t apGetStartupStopStep();

// Runs the steps in order; true when every step that stops succeeded.
bool apStartupSequence(apAPPLICATION& application);
