// The shared-world layer of the application: the application's identity,
// its configuration file names and the core singletons.
//
// wsAPPLICATION names the configuration files ("game.cfg", "user.cfg"),
// keeps the version text, application name and build number that the
// multiplayer session layer compares between peers, creates the core
// singletons before start-up (and switches the developer hot keys off for
// good, APP_HOTKEYS_OFF), and takes the first active main-loop turn to start
// the script "main" and fire "OnStartFirst".
//
// Everything here runs on the main thread.
#pragma once

#include "engine/app/gs_application.h"

// The identity passed to the constructor.
struct wsAPP_IDENTITY {
    const char* appName;
    const gsSTARTUP_PARAMS* params;
    const char* versionText;
    int buildNumber;
};

class wsAPPLICATION : public gsAPPLICATION {
public:
    // Null or empty texts give empty strings.
    explicit wsAPPLICATION(const wsAPP_IDENTITY& identity);
    ~wsAPPLICATION() override;

    // Sets the animation system's two parameter pairs (128, 0) and (4, 0),
    // then creates, each into its global (a failed allocation leaves it null
    // and the rest goes on): the localisation object, the level object, the
    // scene renderer, the input system, the sound actor, the developer
    // options window object, the shared-world physics system, the level
    // control object, the preload manager and the objectives manager; and
    // sets APP_HOTKEYS_OFF.
    void CreateSingletons(const dsSTRING& commandLine) override;
    // Deletes, each when it exists, and clears its global: the physics
    // system, the scene renderer, the developer options window object, the
    // localisation object, this application object (the application pointer
    // is cleared) and the sound actor. The caller must not touch the object
    // afterwards.
    void ReleaseSingletons() override;
    // Deletes the preload manager, then destroys the main window.
    void DestroyMainWindow() override;
    // The first call: clears APP_STARTING, starts the script "main" with no
    // parameters through the script-system actor (none: nothing starts),
    // fires "OnStartFirst" and answers true; without a display it prints
    // one line saying whether "main" started and under which id. Later
    // calls answer false.
    bool OnFirstTurn() override;
    // Ends the run once the shot of "-screenshot FILE" is written (code 0)
    // or failed (code 1, said on stderr); a run that ends before it, ends
    // with code 1 too.
    void OnLoopTurn() override;
    // Deletes the "end_effects" registry, releases what the shared-world
    // registration made (wsReleaseSharedWorld), then the module registry's
    // release pass.
    void ReleaseGameManagers() override;

    const char* GetGameConfigName() override { return m_gameConfigName.CStr(); }
    const char* GetUserConfigName() override { return m_userConfigName.CStr(); }
    const char* GetVersionText() override { return m_versionText.CStr(); }
    int GetBuildNumber() override { return m_buildNumber; }
    const char* GetAppName() override { return m_appName.CStr(); }

    // Whether the first turn's work has run.
    bool HasTakenFirstTurn() const { return m_firstTurn == 1; }
    // The id "main" runs under; -1 before the first turn and when it did not
    // start.
    int32_t GetMainScriptId() const { return m_mainScriptId; }

private:
    int m_firstTurn = 0;
    int32_t m_mainScriptId = -1;
    dsSTRING m_gameConfigName;
    dsSTRING m_userConfigName;
    dsSTRING m_versionText;
    dsSTRING m_appName;
    int m_buildNumber;
};
