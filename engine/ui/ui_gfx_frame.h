// The movie frame "ui_gfx_frame": a UI frame that plays one movie of the
// movie kit, loaded through the kit manager (ui_gfx_manager.h) with the
// event bridge (ui_gfx_event_sys.h) as its external interface.
//
// Description keys (beside the frame's own, ui_frame.h):
//   gfx_movie       the movie (default: the description's name); its file
//                   name without folder and extension, then ".gfx"
//   view_id         the view's id (default: the frame's instance name);
//                   frames of one id share one view
//   catch_up        frames an advance may catch up (default 0)
//   loading_screen  the loading-screen thread plays it: all movie work is
//                   queued and done by FlushCommands on that thread
//   mem_arena_id, mem_arena_size   the kit arena the movie lives in (0: none)
//
// The script class adds "ASCall(name: string, params: params): bool",
// "GotoAndPlay(obj: string, frame: *)", "SetInputMode(mode: string,
// userIdx: int = 0)" and "EnableWMKeyHandling(enable: bool = true)".
//
// The movie hears "Activate", "Deactivate", "ScreenFocus" {"state"}, every
// "ASCall" and every event of the data pipe it attached ("as_attach_to_pipe");
// the first advance after a load or an activation passes no time. Events
// fired by movie callbacks during an advance wait until it ends.
//
// Every call into the view holds the kit manager's lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_frame_desc.h"
#include "engine/ui/ui_gfx_event_sys.h"

namespace ui_new {

class UI_GFX_FRAME_DESC : public UI_FRAME_DESC {
public:
    UI_GFX_FRAME_DESC() = default;
    UI_GFX_FRAME_DESC(const UI_GFX_FRAME_DESC&) = default;
    UI_GFX_FRAME_DESC& operator=(const UI_GFX_FRAME_DESC&) = default;
    ~UI_GFX_FRAME_DESC() override;

    using UI_FRAME_DESC::RegisterNatives;
    bool RegisterNatives(const char* className) override;

private:
    uint8_t m_gfxNativesRegistered = 0;
};

// The movie frame's script members, in registration order.
enum UI_GFX_MEMBER : int {
    UI_GFX_AS_CALL = 0,
    UI_GFX_GOTO_AND_PLAY,
    UI_GFX_SET_INPUT_MODE,
    UI_GFX_ENABLE_WM_KEY_HANDLING,
    UI_GFX_MEMBER_COUNT
};
int UI_GetGfxFrameMemberIndex(int member);

// One queued piece of movie work of a loading-screen movie.
struct GFX_FRAME_CMD {
    enum KIND : int32_t {
        NONE = -1,
        LOAD = 0,
        UNLOAD = 1,
        CALL = 2,       // name, params
        VIEWPORT = 3,   // viewport
        ADVANCE = 4,
        KEY = 5,     // params
        MOUSE = 6,   // params
        GOTO = 7,    // name (the object's path), params {"frameId"}
    };
    KIND kind = NONE;
    dsSTRID name;
    dsVECTOR_PARAM_LIST params;   // a deep copy
    pltUI_VIEWPORT viewport;
};

// A copy of the list whose nested lists and vectors are new copies too.
dsVECTOR_PARAM_LIST GFX_DeepCopyParams(const dsPARAM_LIST_VIEW& params);

class UI_GFX_FRAME : public UI_FRAME, public GFX_PIPE_HANDLER {
public:
    UI_GFX_FRAME();
    ~UI_GFX_FRAME() override;

    void Init(const psSECTION& section) override;
    void Load() override;
    void Unload() override;
    void SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode) override;
    void Draw() override;
    // Controller input (ui_gfx_input.cpp), when input is enabled and the
    // movie is loaded: the frame of player 0 reads the primary user, of
    // player 1 the secondary one; a frame of no player by its input mode:
    // any (the first active user that sends something), lobby (the first
    // signed-in user that sends something; an active user not signed in
    // who lets go of "ui_enter" opens the system sign-in, "signin"),
    // exclusive (its user).
    void HandleInput() override;
    void HandleMouseEvent(const dsPARAM_LIST_VIEW& params) override;
    void Invoke(const char* name, const dsPARAM_LIST_VIEW& args) override;
    void Update() override;
    void FlushCommands() override;
    bool IsReady() override;
    void Activate() override;
    void Deactivate() override;
    void SetFocus(bool focused) override;

    // GFX_PIPE_HANDLER: queued for a loading-screen movie.
    void AttachToPipe(const char* pipeName) override;
    void DetachFromPipe() override;

    // The pipe's reader delivers each event as Invoke. False for a pipe that
    // does not exist.
    bool AttachPipe(dsSTRID pipe);
    void DetachPipe();
    // "ASCall": false for an empty name.
    bool CallMovieFromScript(const char* name, const dsPARAM_LIST_VIEW* params);
    // "GotoAndPlay": the object at path goes to the frame (a number) or
    // label (a text).
    void GotoFrame(const char* path, const dsDATA& frame);
    void GotoFrameNow(const char* path, const dsDATA& frame);
    // "SetInputMode": "any" 0, "lobby" 1, "exclusive" 2 (with its user);
    // nothing on a frame that serves a player.
    void SetInputMode(dsSTRID mode, int32_t user);
    // "EnableWMKeyHandling": the text-input flag the window procedure reads
    // ("onWMKey" for every typed character); this frame hears "onWMKey"
    // while enabled.
    void EnableWMKeyHandling(bool enable);
    // The user's UI input context ("input_ctx_ui") as key events: each
    // command that just went on or off, in the context's order, a key
    // {"userID", "isDown", "keyCode" (GFX_NAV_TABLE), "charCode" 0}, and
    // "OnControllerInput" with it while the variable "KinectMode" is true.
    // At most one button a call; a direction just pressed with a negative
    // value is skipped. False for a user outside the users, inactive, or
    // not accepted, an inactive context, or when nothing was sent.
    bool SendControllerInput(int32_t user);
    // A key {"userID", "isDown", "keyCode"} or character {"wcharCode"}.
    void KeyEvent(const dsPARAM_LIST_VIEW& params);
    void MouseEvent(const dsPARAM_LIST_VIEW& params);

    // --- state -----------------------------------------------------------

    pltUI_VIEW* GetView() const { return m_view; }
    GFX_EVENT_SYS* GetEventSys() const { return m_eventSys; }
    dsSTRID GetMoviePath() const { return m_moviePath; }
    dsSTRID GetViewId() const { return m_viewId; }
    dsSTRID GetAttachedPipe() const { return m_attachedPipe; }
    bool IsLoadingScreen() const { return m_loadingScreen; }
    int32_t GetCatchUp() const { return m_catchUp; }
    int32_t GetInputMode() const { return m_inputMode; }
    int32_t GetQueuedCommandCount() const;
    // The time the last advance passed, in seconds.
    float GetLastAdvanceTime() const { return m_lastDt; }
    // The clock advances read, in milliseconds (tests set their own; null
    // restores the system's).
    using CLOCK = uint32_t (*)();
    static void SetClock(CLOCK clock);

private:
    class WM_KEY_HANDLER final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        UI_GFX_FRAME* owner = nullptr;
    };

    void LoadMovie();
    void UnloadMovie();
    void Advance();
    void CallMovie(const char* name, const dsPARAM_LIST_VIEW& params);
    void ApplyViewport();
    void Queue(GFX_FRAME_CMD::KIND kind, dsSTRID name = dsSTRID(), const dsPARAM_LIST_VIEW* params = nullptr,
               const pltUI_VIEWPORT* viewport = nullptr);
    void DeliverPipeRequests();
    bool OnPipeEvent(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool isLast);
    bool AcceptsUser(int32_t user) const;

    WM_KEY_HANDLER m_wmKeys;
    GFX_EVENT_SYS* m_eventSys = nullptr;
    pltUI_VIEW* m_view = nullptr;
    dsSTRID m_moviePath;
    dsSTRID m_viewId;
    int32_t m_catchUp = 0;
    uint32_t m_lastAdvance = 0;
    float m_lastDt = 0.0f;
    bool m_loadingScreen = false;
    int32_t m_arenaId = 0;
    int32_t m_arenaSize = 0;
    dsSTRID m_attachedPipe;
    int32_t m_inputMode = 0;
    int32_t m_exclusiveUser = 0;
    struct PIPE_REQUEST {
        bool attach;
        dsSTRID pipe;
    };
    dsVECTOR<PIPE_REQUEST> m_pipeRequests;
    osCRITICAL_SECTION m_pipeLock;
    dsVECTOR<GFX_FRAME_CMD*> m_commands;
    mutable osCRITICAL_SECTION m_commandLock;
};

// Registers "ui_gfx_frame" below "ui_iface" in the UI class registry.
void UI_RegisterGfxFrameClass();

// Tools watch the key events movie frames send their movies: the tap (null:
// none) is called with each event before the view takes it.
using GFX_KEY_TAP = void (*)(const pltUI_EVENT& event);
void GFX_SetKeyTap(GFX_KEY_TAP tap);

}   // namespace ui_new
