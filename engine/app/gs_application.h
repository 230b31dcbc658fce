// The game-system layer of the application: the main window, the
// message-pumping main loop, activation handling and the video mode.
//
// gsAPPLICATION owns the one top-level window of the game, from the start-up
// step that creates it (CreateMainWindow) to the end of the process. Each
// main-loop turn drains the window messages (the window procedure,
// app/gs_window_proc.h, runs inside), lets OnLoopTurn minimise or restore
// the game on activation changes, runs one frame when the game is in the
// foreground (or in the background during co-operative or multiplayer play
// or on the menu level, gsRunsWhileInactive) and no video change is under
// way, and lets the store platform deliver its callbacks. The first active
// turn belongs to OnFirstTurn and runs no frame. A turn that runs no frame
// waits briefly for window events instead of spinning.
//
// Without a display (pltIsHeadless) the loop ends by itself after a bounded
// number of frames of the running level, 120 unless the command line says
// "-frames N", prints one line saying how many frames ran ("headless run:
// ..."), and sets APP_QUIT. On a desktop the window stays until it is
// closed, or, when the command line says "-frames N", ends the same way
// after N frames ("window run: ..."). A frame that
// ends with a level load queued (gsENGINE_CONTROL::IsLevelLoadQueued) or
// under way (gsIsLevelLoading) is not counted; so "-frames 1" ends after the
// frame that loaded the first script's level and drew it, and a run whose
// script loads no level counts from its first frame.
//
// Played-back input (gsiPlayInput) follows the same count: before each turn
// the events of frames up to the next counted one reach the devices, so
// frame N's come once N - 1 frames have counted (frame 1's before the
// run's first frame, ahead of the frames that load the level).
//
// A command line that says "-route-cache" sets the application's first
// route-cache switch (apSetRouteCacheSwitch) when the application is made:
// state-machine descriptions take the route tables the level's package
// brings.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/app/ap_application.h"
#include "engine/appstate/ap_app_state.h"

struct pltWINDOW;

// The start-up parameter block the entry point fills.
struct gsSTARTUP_PARAMS {
    dsSTRING commandLine;
    char className[64];
    char title[64];
    int32_t iconId;   // negative: no icon
};

// Frames of the running level a headless run lasts unless "-frames N" says
// otherwise.
constexpr int gsHEADLESS_FRAMES_DEFAULT = 120;

class gsAPPLICATION : public apAPPLICATION {
public:
    // Copies the parameter block (null: an empty block).
    explicit gsAPPLICATION(const gsSTARTUP_PARAMS* params);
    ~gsAPPLICATION() override;

    void MainLoop() override;
    // Creates the main window: the block's title, WS_VISIBLE | WS_CAPTION |
    // WS_SYSMENU, at (0, 0) with a 640 x 480 client area, procedure
    // gsWindowProc; keeps the style read back as the windowed style and shows
    // the window. False when the window layer refuses.
    bool CreateMainWindow() override;
    // Hides and destroys the main window.
    void DestroyMainWindow() override;
    // When the main window exists: tells the user the game is already
    // running and answers true.
    bool ShowAlreadyRunning() override;
    void FocusMainWindow() override;
    // On the main thread only (thread index 0): full screen ("Video.
    // VIDEO_FullScr" not 0) makes the window a popup covering the screen;
    // windowed restores the windowed style with a client area of
    // "Video.VIDEO_SizeX" x "Video.VIDEO_SizeY" (640 x 480 when missing) at
    // the window's current place.
    void ApplyVideoMode() override;
    // Activation handling, once per turn: nothing while a video change, the
    // developer window, a quit or a device reset is under way; active and not
    // in the foreground restores; inactive and in the foreground minimises;
    // left and back within one turn re-applies the video settings.
    void OnLoopTurn() override;

    // One main-loop turn; true when a frame ran.
    bool LoopTurn();

    const gsSTARTUP_PARAMS& GetStartupParams() const { return m_params; }
    // The frames of the running level a run lasts, headless or on a display
    // (0: until the window is closed).
    int GetFrameLimit(bool headless) const { return headless ? m_headlessFrames : m_windowFrames; }

private:
    void Minimise();
    void Restore();

    gsSTARTUP_PARAMS m_params;
    int m_headlessFrames;
    int m_windowFrames;
};

// The main window (gsGetMainWindow) is kept in appstate/ap_app_state.h, where
// the developer tools read it without linking the shell.

// The frame count of "-frames N" in a command line (the option's letters in
// any case): N when it is a whole number from 1 to 1,000,000,000, else
// `fallback`. A run stops after that many frames of the running level;
// without the option a headless run stops after 120, or never for a
// "-frame-profile" run (which ends once its frames are measured), and a
// window stays until it is closed.
int gsParseFrameLimit(const dsSTRING& commandLine, int fallback);
// The count of any such option ("-frame-profile N"), read the same way.
int gsParseCountOption(const dsSTRING& commandLine, const char* option, int fallback);
