// The loading-screen thread "UI_LOADING_SCREEN_THREAD" (thread index 7) and
// its hand-over with the main thread.
//
// While a loading screen is up the thread owns the video device: every turn
// (a pause of UI_LOADING_TURN_MS between two) it dispatches its events,
// updates the loading-screen frame, runs its queued commands and draws it
// under the video lock (vidDEVICE_LOCK, which makes the device, on OpenGL
// its context, current on the thread), then presents. The main thread
// meanwhile renders no frame (uiIsLoadingScreenActive).
//
// The main thread hands the screen over by a list of commands (start, stop,
// quit) and three events: the wake event it sets after a push, the started
// event the thread sets once it draws, the stopped event it sets once it
// stopped drawing or quit. The thread never resets an event:
//   start  reset started, push, set wake; wait started; reset stopped
//   stop   push, set wake; wait stopped; reset wake
//   quit   reset stopped, push, set wake; wait stopped; the thread is joined
// Of the commands found at one wake the last start or stop wins; a quit
// stays set. The UI manager (ui_manager.h) drives it: StartLoadingThread,
// SwitchLoadingScreen, QuitLoadingThread.
//
// While drawing the thread is attached to the event manager, the named
// variables and the string table's deferred frees, so that events fired on
// the main thread reach the frame on this thread.
#pragma once

#include <cstdint>

#include "engine/os/os_lock.h"

namespace ui_new {

class UI_MANAGER;

// The pause between two turns of the drawing thread, in milliseconds.
inline constexpr uint32_t UI_LOADING_TURN_MS = 25;

enum UI_LOADING_COMMAND : int32_t {
    UI_LOADING_START = 0,
    UI_LOADING_STOP = 1,
    UI_LOADING_QUIT = 2,
};

// One node of the command list.
struct LOADING_SCREEN_CMD {
    int32_t command = UI_LOADING_START;
    int32_t spare = 0;
    LOADING_SCREEN_CMD* next = nullptr;
    LOADING_SCREEN_CMD* previous = nullptr;
};

// What one emptying of the list asks for.
struct UI_LOADING_ORDERS {
    bool start = false;
    bool stop = false;
    bool quit = false;
};

// The command list: appended at the tail, emptied from the head. Not
// locked itself: the thread's command lock guards it.
class UI_LOADING_COMMANDS {
public:
    UI_LOADING_COMMANDS() = default;
    UI_LOADING_COMMANDS(const UI_LOADING_COMMANDS&) = delete;
    UI_LOADING_COMMANDS& operator=(const UI_LOADING_COMMANDS&) = delete;
    ~UI_LOADING_COMMANDS();

    void Push(UI_LOADING_COMMAND command);
    // Empties the list into `orders`: a start sets start and clears stop, a
    // stop the reverse, a quit sets quit.
    void Drain(UI_LOADING_ORDERS& orders);
    int32_t Count() const { return m_count; }

private:
    LOADING_SCREEN_CMD* m_head = nullptr;
    LOADING_SCREEN_CMD* m_tail = nullptr;
    int32_t m_count = 0;
};

// The thread's pause (osSleep unless a test installs its own clock; null
// restores osSleep). Set it while no thread runs.
using UI_LOADING_SLEEP = void (*)(uint32_t ms);
void UI_SetLoadingSleep(UI_LOADING_SLEEP sleep);

// What the thread asks of the scene renderer, installed by the start-up (a
// null member does nothing): hiding the boot screen holds its output for
// `frames` frames. The screenshot and the render driver's end of frame come
// from the video driver's front hooks (vid_driver.h).
struct UI_RENDER_HOOKS {
    void (*holdFrames)(int32_t frames) = nullptr;
};
void UI_SetRenderHooks(const UI_RENDER_HOOKS& hooks);
const UI_RENDER_HOOKS& UI_GetRenderHooks();

// --- the main thread's side (the UI manager) ------------------------------------

// The events and the thread, which draws `manager`'s loading-screen frame.
// False, with nothing made, when an event or the thread cannot be made or
// the thread runs already.
bool UI_LoadingThreadCreate(UI_MANAGER* manager);
bool UI_LoadingThreadRunning();
// The hand-over steps above; each returns once the thread answered.
void UI_LoadingThreadStart();
void UI_LoadingThreadStop();
// Quits and joins the thread and closes the events; nothing when none runs.
void UI_LoadingThreadQuit();
// The command lock (recursive), for what the manager changes beside a push.
osCRITICAL_SECTION& UI_LoadingCommandLock();

// Turns the thread has drawn and presented since it was made.
uint32_t UI_GetLoadingPresents();

}   // namespace ui_new
