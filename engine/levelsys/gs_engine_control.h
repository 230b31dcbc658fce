// The engine control: the one managed object through which the game's
// scripts drive the engine as a whole, seen by them as the script object
// "sslEngineCtrl".
//
// Its class is the description "engine_control" of the class-description
// brand "system" (description files ".sys"); the description's script
// class carries the 47 natives of gs_engine_control.cpp. Scripts load
// levels through it (LoadLevel queues message 1245 to the object, whose
// delivery runs the load sequence around the level object's load), show
// and hide the loading screen, read and write configuration and user
// variables, ask for the platform, region and language, switch split
// screen, create and replace players, switch debug displays, check the
// network type and arm a fatal-error timer.
//
// One object from engine start-up (gsCreateEngineControl) to shut-down
// (gsDestroyEngineControl); update priority 70. Its flags persist across
// level loads.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/ssl/ssl_obj_ref.h"

// Actor message of a level load asked of the engine control.
inline constexpr int32_t gsMSG_ENGINE_LEVEL_LOAD = 1245;

// The record of message 1245: the header {0x40, 0, 264} and the level name,
// at most 259 characters and always terminated.
struct gsENGINE_LEVEL_LOAD_MSG {
    iaMSG_DATA_HEADER header = {iaMSG_DATA_TAG, 0, sizeof(gsENGINE_LEVEL_LOAD_MSG)};
    char level[260] = {};
};
static_assert(sizeof(gsENGINE_LEVEL_LOAD_MSG) == 264);

// What the camera layout reads of the screen: width and height in pixels,
// the pixel aspect and the half-height switch of the single screen.
struct gsENGINE_SCREEN {
    int32_t width = 0;
    int32_t height = 0;
    float pixelAspect = 1.0f;
    bool halfHeight = false;
};

class gsENGINE_CONTROL : public iaOBJECT {
public:
    // Priority 70, every flag false and every text empty, the creation
    // matrix the identity; subscribes to "sysNetTypeVerified".
    gsENGINE_CONTROL();
    // Unsubscribes, removes its script object from the run time when it is
    // still alive and clears the global below when it is this object.
    ~gsENGINE_CONTROL() override;

    // Makes the script object "sslEngineCtrl" of the class, owned by this
    // object; false for a null class or when it has one already.
    bool CreateScriptObject(const sslCLASS_REF& cls);
    const sslOBJ_REF& GetScriptObject() const { return m_script; }

    // 5: the suspend mask follows the mode change, reply 0; 1000:
    // UpdateHUDDebugInfo; 1245: OnLevelLoadMessage; every other message,
    // 1016 included, is answered and left alone (reply 1).
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // --- level loading and engine state ----------------------------------------------

    // Every entity loses bit 0x1 of its flag word, game paused (0x2) goes
    // from the pending frame mode, and the level runs (APP_LEVEL_RUNNING).
    void InitEngine();
    // Picks the class-description macro set for the mode ("IsMP",
    // "IsCoop", "IsSplitScreen") and queues message 1245 for the next frame
    // with the name cut to 259 characters; nothing is queued while the
    // object's termination is queued.
    void LoadLevel(const dsSTRING& level);
    // A load LoadLevel queued waits for its frame.
    bool IsLevelLoadQueued() const;
    // The load sequence of message 1245 (see gs_engine_control_level.cpp):
    // "OnLevelLoaded" when the level loaded; otherwise the reason on the
    // error output ("level \"NAME\" did not load: REASON") and
    // "OnLevelLoadFailed" with "level" and "reason".
    void OnLevelLoadMessage(const char* level);
    // Shows the loading screen; the name is not used.
    void ShowLoadingScreen(const dsSTRING& name);
    void HideLoadingScreen();
    // The level loader's current level path.
    dsSTRING GetLevelName() const;
    // The current level path contains "menu" (case-sensitive).
    bool IsMenuLevel() const;
    // Sets the macro set {prefix, postfix, {macro}} and reloads every class
    // description under it.
    void ReloadBrands(const dsSTRING& prefix, const dsSTRING& postfix, const dsSTRING& macro);
    // Keeps the function called at the start of every load (the previous
    // one is released).
    void SetOnPreLevelLoad(const dsFUNC_PTR_BASE::REF& function);
    // Arms (or restarts) the fatal-error timer at the frame clock's ticks.
    void SetFatalErrorTimer();
    // Once a frame: when armed and more than 1000 ms have passed, disarms
    // and fires "OnFatalErrorTimerExpired".
    void CheckFatalErrorTimer();

    // --- variables and platform queries -------------------------------------------------

    dsDATA GetVariable(const dsSTRING& section, const dsSTRING& key, const dsSTRING& type) const;
    void SetVariable(const dsSTRING& section, const dsSTRING& key, const dsSTRING& type, const dsDATA& value);
    dsDATA GetGlobalVar(const dsSTRING& key) const;
    void SetGlobalVar(const dsSTRING& key, const dsDATA& value);
    dsDATA GetUserVar(int userID, const dsSTRING& key) const;
    void SetUserVar(int userID, const dsSTRING& key, const dsDATA& value);
    bool IsUserSignedIn(int userID) const;
    bool IsReadyToCheckSignIn() const { return true; }
    // Passes the switch to the user's save-overwrite operation, which does
    // nothing on this platform.
    void SetSavegameOverwrite(int userID, bool allow);
    dsREF_VECTOR::REF GetActualMapList() const;
    dsSTRING GetPlatformName() const { return dsSTRING("pc"); }
    dsSTRING GetGameRegion() const { return dsSTRING("other"); }
    // "LangShort" or "Language" of section "Language"; a missing key is
    // stored with its default ("en", "english") and that is returned.
    dsSTRING GetLocaleName(bool shortForm);
    // The region code of the configured language ("en_us" for a language
    // other than the five known ones).
    dsSTRING GetRegionLocaleShort();
    dsSTRING GetDefaultLevelName() const;
    dsSTRING GetBuildInfo() const;
    // Opens an http or https link through the link opener (nothing for any
    // other text); with closeGame fires "ExitGame" after it.
    void GotoWebLink(const dsSTRING& link, bool closeGame);
    // Drops the path's cached record and its file sources.
    void UnloadFromFioCache(const dsSTRING& path);

    // --- split screen, cameras and players --------------------------------------------

    bool IsSplitScreen() const { return m_splitScreen; }
    bool IsSharedScreen() const { return m_sharedScreen; }
    void SetSplitScreen(bool on);
    void SetSmtSharedScreen(bool on);
    void SetCameraToStartPos(int index);
    void CreatePlayer(const dsSTRING& className, const dsSTRING& name);
    void DestroyPlayer(const dsSTRING& name);
    const m3dMATR& GetCreationMatrix() const { return m_creationMatrix; }

    // --- debug displays and network checks ----------------------------------------------

    void ShowCameraPosition(bool show);
    bool IsShowCameraPosition() const { return m_showCameraPosition; }
    void ShowSoundsDbgInfo(bool show);
    bool IsShowSoundsDbgInfo() const { return m_showSoundsDbgInfo; }
    void ShowMPDbgInfo(bool show);
    bool IsShowMPDbgInfo() const { return m_showMPDbgInfo; }
    void UpdateMPDbgInfo(const dsSTRING& info) { m_mpDbgInfo = info; }
    void OnManagedHostChanged(const dsSTRING& name) { m_managedHost = name; }
    // Keeps the callback and runs OnNetTypeVerified at once with no
    // parameters, so the callback is called before it returns.
    void CheckNetType(const dsSTRING& netType, const dsFUNC_PTR_BASE::REF& callback);
    // Keeps "errorId" of the parameters when given, then calls the kept
    // callback once and forgets its target.
    void OnNetTypeVerified(const dsEVENT* event);
    dsSTRING GetNetTypeError() const { return m_netTypeError; }
    // Fires "asUpdateHUDDebugInfo" while the camera-position or MP switch
    // is on (message 1000).
    void UpdateHUDDebugInfo();

private:
    struct NET_TYPE_HANDLER : dsEVENT_HANDLER {
        gsENGINE_CONTROL* owner = nullptr;
        void HandleEvent(const dsEVENT* event) override { owner->OnNetTypeVerified(event); }
    };
    void FireShowHUDDebugInfo(bool show);

    NET_TYPE_HANDLER m_netTypeHandler;
    int32_t m_netTypeEvent = -1;
    sslOBJ_REF m_script;
    bool m_splitScreen = false;
    bool m_sharedScreen = false;
    m3dMATR m_creationMatrix;
    bool m_showCameraPosition = false;
    bool m_showSoundsDbgInfo = false;
    bool m_showMPDbgInfo = false;
    dsSTRING m_mpDbgInfo;
    dsSTRING m_managedHost;
    dsFUNC_PTR_BASE::REF m_preLevelLoad;
    dsFUNC_PTR_BASE::REF m_netTypeCallback;
    dsSTRING m_netTypeError;
    bool m_fatalTimerArmed = false;
    uint64_t m_fatalTimerStart = 0;
};

// The object gsCreateEngineControl made; null before it and after it went.
gsENGINE_CONTROL* gsGetEngineControl();

// Makes the brand "system" (when there is none), registers
// "engine_control" in it, builds the object of that class with its script
// object "sslEngineCtrl", starts it with the actor manager and adds the
// per-frame callback. True when it exists already, and true with nothing
// made without a script run time (the engine runs without it); false when
// a step fails (nothing is left).
bool gsCreateEngineControl();
// Removes the object from the actor manager (which destroys it), the
// per-frame callback and the brand "system".
void gsDestroyEngineControl();
// The member index the registration gave function `index` (0-46, in the
// order of the table); -1 after a failed registration and out of range.
int gsEngineControlSlot(int index);
// The per-frame callback: the fatal-error timer check while the object
// exists.
void gsEngineControlFrameCallback();

// Whether frames run while the main window is inactive: in a co-operative
// or multiplayer game ("IsCoop" or "IsMP" true), or while the current level
// path contains "menu" (case-sensitive).
bool gsRunsWhileInactive();

// The camera layout of split screen (split) or single screen: the aspect
// (H / W) / P, halved for split screen, and the viewport of the full width
// and the whole, half (split) or, with the half-height switch, half height;
// split screen lays out cameras 0 and 1 (nothing with fewer than two),
// single screen camera 0. Sets the renderer's view cut unless nothing
// changed.
void gsApplySplitLayout(bool split);
// The screen the layout reads: the video driver's display by default;
// tests install their own (null: the default again).
using gsENGINE_SCREEN_SOURCE = gsENGINE_SCREEN (*)();
void gsSetEngineScreenSource(gsENGINE_SCREEN_SOURCE source);

// The link opener of GotoWebLink, given an http or https link: by default
// it starts "xdg-open" with the link as its one argument (no shell) when a
// display is present, and does nothing headless. Tests install their own
// (null: the default again).
using gsLINK_OPENER = void (*)(const char* link);
void gsSetLinkOpener(gsLINK_OPENER opener);

// The login and e-mail checks of the online pages: a text of 1 to 254
// characters without control characters; an e-mail also "local@domain.tld"
// (one '@', a local part, a domain with a dot that neither starts nor ends
// it). The online service still decides.
bool gsVerifyLoginText(const dsSTRING& text);
bool gsVerifyEmailText(const dsSTRING& text);
