// The UI manager: the one object that owns the running game's user
// interface.
//
// UI_Init (start-up, after the video driver) creates the UI class
// registry "uicls" with its classes (ui_frame_desc.h), the manager (an
// object of the actor manager at update priority 69: after the input, before
// the entities), the data pipes "hud" and "matchResults", which keep at
// most UI_PIPE_QUEUE_LIMIT events waiting for their reader (a level shown
// without a HUD would otherwise grow them without end), and then its root
// frame from the description "root" (loaded and started, so its frames
// find the pipes; none when the description gives no frame). It installs the UI's draw step with the scene
// renderer and its in-world screen table (ui_screens.h).
//
// Each frame (actor message 1000, Update): unless a loading screen is up,
// the first user whose game input context ("input_ctx_game") just let go
// of "game_ui" fires "switchUI" {"userID"}; the cursor context and the root
// frame take the input, the root frame updates, removed in-world frames
// that are ready go, and the frames' queued commands run. While a loading
// screen is up only "uiSkipLoadingScreen" can fire (the primary user's
// "game_ui" or its UI context's "ui_start" let go). Messages 1254 and 1255
// show and hide the loading screen.
//
// In-world frames (AddIngameFrame ...) are frames that draw onto in-world
// screens. A slot index is the handle the screen keeps; a removed frame
// keeps its slot until it is ready, and an index outside the slots is
// ignored. The slots are guarded by a lock, since the render thread draws
// them.
//
// The script object "ui":
//   ShowLoadingScreen(isImmediately: bool = false)  HideLoadingScreen()
//   StartSystemUI(userIdx: int, feature: string, p: params): bool
//   HasSystemUI(feature: string): bool       the platform's system-UI service (sys_ui.h)
//   GetIngameFrameByTag(tag: string): object
//   EnableScreenSaver(enable: bool)          does nothing
//
// Main thread, but for the draws of RenderUI and DrawIngameFrame.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_screens.h"

namespace ui_new {

class UI_MOUSE_CONTEXT;

inline constexpr int32_t UI_MANAGER_PRIORITY = 69;
// The actor messages that show and hide the loading screen.
inline constexpr int32_t UI_MSG_SHOW_LOADING_SCREEN = 1254;
inline constexpr int32_t UI_MSG_HIDE_LOADING_SCREEN = 1255;
// The most events the pipes "hud" and "matchResults" keep for a reader.
inline constexpr int32_t UI_PIPE_QUEUE_LIMIT = 4096;

class UI_MANAGER : public iaOBJECT, public uiSCREENS {
public:
    // Disabled, no root frame, boot mode on, the cursor context, the
    // script object "ui".
    UI_MANAGER();
    // Deletes the in-world frames, the root frame and the cursor context;
    // the script object "ui" leaves the script run time.
    ~UI_MANAGER() override;

    // 1000 Update, 1254/1255 the loading screen, 5 the mode change (reply
    // 0); other messages are ignored; the reply is 1.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    void Update();
    // The root frame's queued commands, then every in-world frame's.
    void FlushFrameCommands();
    // Deletes the removed in-world frames that are ready and updates the
    // started ones; an array without a slot in use empties.
    void PurgeIngameFrames();
    // Deletes the current root frame; takes `frame` (owned; null: none)
    // when enabled, laid out for the screen when its size is known.
    void SetRootFrame(UI_FRAME* frame);
    // The screen size from the video driver's back buffer (height halved in
    // stereo), given to the root and loading-screen frames.
    void ApplyScreenSize();
    // Draws the root frame over the whole target.
    void RenderUI();
    // Unloads the root frame and runs it until it is ready (10 passes at
    // most).
    void UnloadRootAndWait();
    // Quits the loading thread, then deactivates and unloads every frame,
    // twice letting them finish.
    void TerminateFrames();
    // Deletes the root and in-world frames, takes the screen table out and
    // the script object "ui" out of the script run time (shut-down).
    void DeleteFrames();
    // --- the loading screen (ui_loading_screen.cpp, ui_loading_thread.h) -------

    // Creates the loading thread's events and starts it; false when it
    // cannot be made (the loading screens are then never drawn).
    bool StartLoadingThread();
    // Unless a loading screen is shown or pending: the frame of
    // "boot_up_screen" in boot mode (else, or when it gives none,
    // "loading_screen"), loaded and laid out for the screen. The manager's
    // first request, and one `immediately`, switches it on at
    // once; another posts message 1254 to the manager, which switches it on
    // at the next flush of the posted messages (the frame has one turn of
    // the main loop to queue its work).
    void ShowLoadingScreen(bool immediately);
    // On: "LOADING_SCREEN" true and "UPDATE_LOADING_SCREEN" fired; with a
    // frame and the thread, the frame activated, the flag set
    // (uiIsLoadingScreenActive), the progress from 0, and the thread drawing
    // it when this returns. Off: the variable false and the event; when
    // shown, the boot screen's hide holds the scene renderer's output 2
    // frames, the frame is deactivated and unloaded, the thread stops
    // drawing, the flag clears and the frame is deleted.
    void SwitchLoadingScreen(bool show);
    // While a frame is shown by the thread: a fraction above the last one
    // taken is taken and the frame's "OnLoadingProgressChanged"
    // {"progress"} invoked; others are dropped.
    void SetLoadingProgress(float fraction);
    // The frame unloaded, the flag set for good (nothing renders from now
    // on), the thread quit and joined. Nothing without a thread.
    void QuitLoadingThread();
    UI_FRAME* GetLoadingFrame() const { return m_loadingFrame; }
    bool IsLoadingThreadStarted() const { return m_loadingThreadStarted; }
    float GetLastProgress() const { return m_lastProgress; }

    // --- in-world frames ------------------------------------------------------

    // A new loaded, started frame of the description in the first free
    // slot (or a new one), named "NAME_SLOT"; its slot, -1 when no frame
    // results.
    int32_t AddIngameFrame(const char* descriptionName, dsSTRID tag);
    // Deactivates and unloads the slot's frame; PurgeIngameFrames deletes it
    // once ready.
    void RemoveIngameFrame(int32_t index);
    void DrawIngameFrame(int32_t index);
    void SetIngameFrameViewport(const UI_SIZE& size, int32_t index);
    // The script object of the first live slot with the tag; null when none.
    sslOBJ_REF GetIngameFrameByTag(dsSTRID tag);
    int32_t GetIngameSlotCount();
    // The slot's frame (null for a free slot or an index outside) and
    // whether it was removed.
    UI_FRAME* GetIngameFrame(int32_t index);
    bool IsIngameFrameRemoved(int32_t index);

    // --- the in-world screen table (ui_screens.h) -------------------------------

    int32_t Open(const char* name, const char* tag) override;
    void Close(int32_t screen) override;
    void Invoke(int32_t screen, const char* function, const dsPARAM_LIST_VIEW& params) override;
    uiSCREEN_FRAME* GetFrame(int32_t screen) override;

    // --- state ------------------------------------------------------------------

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    UI_FRAME* GetRootFrame() const { return m_rootFrame; }
    bool IsScreenSizeKnown() const { return m_screenSizeKnown; }
    UI_SIZE GetScreenSize() const { return UI_SIZE{m_screenWidth, m_screenHeight}; }
    bool IsLoadingScreenShown() const { return m_loadingScreenShown; }
    bool IsBootMode() const { return m_bootMode; }
    void SetBootMode(bool boot) { m_bootMode = boot; }
    float GetDepthValue() const { return m_depthValue; }
    UI_MOUSE_CONTEXT* GetMouseContext() const { return m_cursor; }
    const sslOBJ_REF& GetScriptObject() const { return m_scriptObject; }

private:
    struct SLOT {
        UI_FRAME* frame = nullptr;
        dsSTRID tag;
        int32_t removed = 0;
    };

    // The slot of a valid index; null outside the array.
    SLOT* SlotAt(int32_t index);
    void CreateScriptObject();

    bool m_loadingScreenShown = false;
    UI_FRAME* m_loadingFrame = nullptr;
    bool m_loadingThreadStarted = false;
    float m_lastProgress = 0.0f;
    bool m_firstLoadingRequest = true;   // the manager's first show is at once
    UI_FRAME* m_rootFrame = nullptr;
    UI_MOUSE_CONTEXT* m_cursor = nullptr;
    bool m_bootMode = true;
    bool m_enabled = false;
    bool m_screenSizeKnown = false;
    float m_depthValue = 0.0f;
    float m_screenWidth = 0.0f;
    float m_screenHeight = 0.0f;
    dsVECTOR<SLOT> m_slots;
    osCRITICAL_SECTION m_slotLock;
    sslOBJ_REF m_scriptObject;
    int32_t m_switchUiEvent = -1;
    int32_t m_skipLoadingScreenEvent = -1;
};

// The registry "uicls" with the UI classes built so far, made when there
// is none (UI_Init's first step; tools that make frames without the
// manager call it). UI_Shutdown deletes it.
class UI_CLASS_BRAND;
UI_CLASS_BRAND* UI_RegisterClasses();
// The UI's start-up: see above. A second call creates nothing. True.
bool UI_Init();
// The start-up's screen size step: the manager's ApplyScreenSize.
bool ApplyScreenSize();

// The UI's shut-down: the loading thread quit and joined, frames
// terminated, the root and loading-screen frames deleted, the loading
// screen's flag down, the manager out of the actor manager, the registry
// deleted. Nothing without a manager.
void UI_Shutdown();
// The manager; null before UI_Init and after UI_Shutdown.
UI_MANAGER* UI_GetManager();

// Starts the platform's system interface of the feature (sys_ui.h) for
// the user, when it has one: the parameters copied, with the user's handle
// as "user" for an index inside the user list; false without one.
bool UI_StartSystemUI(int32_t userIdx, dsSTRID feature, const dsVECTOR_PARAM_LIST::REF& params);

}   // namespace ui_new
