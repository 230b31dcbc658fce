// The engine application: the base of the one application object that owns
// a run.
//
// The application object is a chain of four layers, each adding one:
//   apAPPLICATION   the run operation, start-up and shut-down, a window-less
//                   main loop (this file);
//   gsAPPLICATION   the main window, its window procedure, the
//                   message-pumping main loop, the video mode
//                   (app/gs_application.h);
//   wsAPPLICATION   configuration names, version and name, the core
//                   singletons (app/ws_application.h);
//   droAPPLICATION  the game's physics system and initialisation
//                   (game/app/dro_application.h).
// Exactly one object exists per run, reached through the application pointer
// (apGetApplication, appstate/ap_app_state.h). Other subsystems use it only
// through that pointer and the virtual operations below, declared in their
// slot order.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_string.h"

class apAPPLICATION {
public:
    // Shares the command line.
    explicit apAPPLICATION(const dsSTRING& commandLine);
    apAPPLICATION(const apAPPLICATION&) = delete;
    apAPPLICATION& operator=(const apAPPLICATION&) = delete;
    virtual ~apAPPLICATION();

    // Runs the start-up sequence (app/ap_startup.h). On failure sets
    // APP_QUIT, clears APP_STARTING and answers false; unless a quit request
    // ended it, the exit code becomes 1 (apSetExitCode).
    virtual bool Init();
    // Runs the shut-down sequence (app/ap_shutdown.h), which ends the
    // process with the exit code (0 unless start-up failed).
    virtual void ShutDown();
    // Creates the core singletons; nothing here.
    virtual void CreateSingletons(const dsSTRING& commandLine);
    // Deletes the core singletons (and, in the layers that own them, the
    // application object itself); nothing here.
    virtual void ReleaseSingletons();
    // The window-less loop: until APP_QUIT, a turn that is not taken by the
    // first turn (OnFirstTurn) runs a frame unless APP_VIDEO_CHANGE is set.
    // It pumps no messages.
    virtual void MainLoop();
    // Creates the main window; true here (there is none).
    virtual bool CreateMainWindow();
    // The engine's registration of its modules: the module registry's start
    // pass (gsStartModules, app/gs_modules.h).
    virtual bool GameInit();
    // Destroys the main window; nothing here.
    virtual void DestroyMainWindow();
    // Releases the engine's managers: the module registry's release pass
    // (gsReleaseModules).
    virtual void ReleaseGameManagers();
    // Whether another instance runs (after telling the user so); false.
    virtual bool ShowAlreadyRunning();
    virtual void FocusMainWindow();
    // Shapes the window for the video settings; nothing here.
    virtual void ApplyVideoMode();
    // Activation handling once per main-loop turn; nothing here.
    virtual void OnLoopTurn();
    // The first active turn's work; true when it took the turn. False here.
    virtual bool OnFirstTurn();
    // Identity texts: null and 0 here. The texts stay valid while the
    // application lives.
    virtual const char* GetGameConfigName();
    virtual const char* GetUserConfigName();
    virtual const char* GetVersionText();
    virtual int GetBuildNumber();
    virtual const char* GetAppName();

    // The run: CreateSingletons, the main thread's index and id, Init; after
    // a successful Init the sound driver prepares its wave banks (when it
    // exists), APP_STARTING is cleared, MainLoop and ShutDown run; after a
    // failed Init only ShutDown. ReleaseSingletons last, which may delete
    // this object: the caller must not touch it afterwards. In a run of the
    // game ShutDown ends the process and Run does not return.
    void Run(const dsSTRING& commandLine);

    const dsSTRING& GetCommandLine() const { return m_commandLine; }

protected:
    dsSTRING m_commandLine;
};
