// The application's state words and the application pointer.
//
// Two 32-bit words of flags hold the run's state. The shell writes them on
// the main thread; other subsystems read them (and a few set their own bits,
// such as the level system's APP_LEVEL_RUNNING), so they are atomic words
// and every access is a single atomic operation.
//
// The application pointer reaches the one application object of the run
// (app/ap_application.h). It lives here, beside the state words, so that
// subsystems the shell itself calls reach the application without linking
// the shell; so does the main window, which the developer options window
// hides while it runs. The video layer asks for the window's shape through
// apApplyVideoMode, which calls no member of the application class (that
// class's type information lives with the shell).
#pragma once

#include <atomic>
#include <cstdint>

class apAPPLICATION;
struct pltWINDOW;

// First state word.
enum : uint32_t {
    APP_FOREGROUND = 0x1,                 // the window is shown and the video mode applied
    APP_PLAY_ACTIVE = 0x2,                // play is active (message 1007 was broadcast)
    APP_QUIT = 0x4,                       // the main loop ends after the current turn
    APP_STARTING = 0x8,                   // start-up is in progress
    APP_DEV_WINDOW = 0x20,                // the developer options window runs its own loop
    APP_FRAME_JOBS = 0x200,               // the frame's jobs are running
    APP_HOTKEYS_OFF = 0x400,              // the window procedure ignores the developer hot keys
    APP_LEVEL_RUNNING = 0x2000,           // the level system runs a level
    APP_LEVEL_END = 0x4000,               // the level's objects are pending their end (level message 1010)
    APP_ACTIVE = 0x8000,                  // this is the active application
    APP_VIDEO_CHANGE = 0x10000,           // a minimise, restore or video-mode change is under way
    APP_LEVEL_ENDING = 0x20000,           // cleared by the level control's level end (1002)
    APP_LEFT_TO_OTHER_APP = 0x100000,     // deactivated towards a window that is not a tool
    APP_APPLYING_HOST_STATE = 0x400000,   // received world state is being applied
    APP_SYNC_WORLD = 0x800000,            // the synchronised multiplayer world is running
    APP_QUIET_UNIT_START = 0x8000000      // AI units starting meanwhile raise no "OnInit"
};

// Second state word.
enum : uint32_t {
    APP_SAME_LEVEL = 0x1,           // the level being loaded is the one running
    APP_VIDEO_SUSPENDED = 0x1000,   // the frame suspended the video driver
    APP_LOW_VIOLENCE = 0x2000,      // "CONFIG.isLowViolence" at start-up
    APP_NOT_HOST = 0x4000           // this machine does not host the multiplayer game
};

namespace ap_state {
// The first state word, here so that apTestState reads it inline (a damage
// receiver asks on every hit); written only through the functions below.
inline std::atomic<uint32_t> gState{0};
}   // namespace ap_state

uint32_t apGetState();
// Whether any of `bits` is set in the first word.
inline bool apTestState(uint32_t bits) { return (ap_state::gState.load(std::memory_order_relaxed) & bits) != 0; }
void apSetState(uint32_t bits);
void apClearState(uint32_t bits);
// Replaces the whole first word (tests start from a known state).
void apResetState(uint32_t value);

uint32_t apGetState2();
bool apTestState2(uint32_t bits);
void apSetState2(uint32_t bits);
void apClearState2(uint32_t bits);
void apResetState2(uint32_t value);

// The application object's two switches for precomputed state-machine
// routes: while either is not 0, reading a state-machine description asks
// the route cache for its routes before computing them. Both 0 (off) at
// start; `which` is 0 or 1 (others: 0, nothing set).
uint32_t apGetRouteCacheSwitch(int which);
void apSetRouteCacheSwitch(int which, uint32_t value);
// Whether either switch is set.
bool apUsesRouteCache();

// The application object; null before RunGame sets it and after the object
// is released.
apAPPLICATION* apGetApplication();
void apSetApplication(apAPPLICATION* application);
// Has the application shape the window for the video settings (its
// ApplyVideoMode) through the hook the shell installs; nothing without one.
void apApplyVideoMode();
void apSetApplyVideoModeHook(void (*hook)());

// The main window; null until the shell's CreateMainWindow sets it and after
// DestroyMainWindow. Main thread only.
pltWINDOW* gsGetMainWindow();
void gsSetMainWindow(pltWINDOW* window);
