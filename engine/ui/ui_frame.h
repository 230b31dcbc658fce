// UI frames: the base of every screen of the user interface (menus, the
// HUD, dialogs, the containers that stack them), and the interface a
// container offers the frames it made.
//
// A frame is an object of a UI class of the registry "uicls"
// (ui_frame_desc.h), made by CreateFrame from a frame description, a
// ".uif" parameter-script file whose keys every frame reads:
//   type           the UI class, looked up ignoring case
//   ssl            script text compiled into a class of the frame's own,
//                  derived from the UI class's script class
//   input_enabled  the frame takes input (default true)
// and further keys of its class (the frame manager's, ui_frame_mgr.h).
//
// Life of a frame: created (Init has read its description) -> loaded
// (Load, by its creator) -> started (Activate: SslInit makes or restores
// its script object and raises "OnInit()") -> stopped (Deactivate: SslTerm
// raises "OnTerm()", kills the script object and destroys the objects its
// script made) -> started again ... -> Unload, then deleted by its owner
// once IsReady answers true. The script object outlives each stop: the
// next start restores it.
//
// Every UI class's script class has the thirteen members of the frame
// script class, at the same indices in every class (the shared member
// index table, UI_GetFrameMemberIndex):
//   OnInit() OnUpdate() OnTerm()                      events
//   Start() Finish()        ask the host to show or hide this frame (only
//                           while started, and only with a host)
//   IsEnabled(): bool       the started flag
//   GetPlayerId(): int      the user served, -1 reported as 0
//   LockToPrimary(lock :bool)
//   GetParams(): params     a copy of the host's parameters for the frame
//   GetData(name: string): psSECTION   the script loader's cached record
//   ClearDataCache()        does nothing
//   CreateObject(type: string, name: string := ""): object
//                           a script instance of a "gscls" class, owned by
//                           the frame until it stops; a generated name is
//                           "TYPE_N" with one counter for all frames, never
//                           reset
//   TermObject(obj: object) destroys such an object
//
// A frame is also an in-world screen's frame (ui_screens.h): CallScript
// calls a function of its script object by name with named parameters.
//
// Main thread only, but for Draw, which the render thread calls while the
// main thread waits on the video lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ui/ui_screens.h"

class psSECTION;
class sslBASE_INSTANCE;

namespace ui_new {

class UI_FRAME_DESC;

// The size of the screen a frame draws on, in pixels.
struct UI_SIZE {
    float width = 0.0f;
    float height = 0.0f;
};

// A rectangle in screen units.
struct UI_RECT {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The members of the frame script class, in registration order.
enum UI_FRAME_MEMBER : int {
    UI_FRAME_ON_INIT = 0,
    UI_FRAME_ON_UPDATE,
    UI_FRAME_ON_TERM,
    UI_FRAME_START,
    UI_FRAME_IS_ENABLED,
    UI_FRAME_FINISH,
    UI_FRAME_GET_PLAYER_ID,
    UI_FRAME_LOCK_TO_PRIMARY,
    UI_FRAME_GET_PARAMS,
    UI_FRAME_GET_DATA,
    UI_FRAME_CLEAR_DATA_CACHE,
    UI_FRAME_CREATE_OBJECT,
    UI_FRAME_TERM_OBJECT,
    UI_FRAME_MEMBER_COUNT
};

// The member's index in every frame script class; -1 before the first
// registration and after a failed one.
int UI_GetFrameMemberIndex(int member);

// What a container offers the frames it made. The frame names itself by
// its description name and its user.
class UI_FRAME_HOST {
public:
    virtual ~UI_FRAME_HOST() = default;
    // The frame asks to be shown, or hidden.
    virtual void StartFrame(dsSTRID descriptionName, int32_t user) = 0;
    virtual void FinishFrame(dsSTRID descriptionName, int32_t user) = 0;
    // The parameters the host keeps for the frame; null when it keeps none.
    virtual const dsVECTOR_PARAM_LIST* GetFrameParams(dsSTRID descriptionName, int32_t user) = 0;
};

class UI_FRAME : public uiSCREEN_FRAME {
public:
    // Both names null, no host, player id -1, not loaded nor started, input
    // enabled, no description, script or viewport.
    UI_FRAME();
    UI_FRAME(const UI_FRAME&) = delete;
    UI_FRAME& operator=(const UI_FRAME&) = delete;
    // SslTerm when started; then the objects its script made go, and the
    // references to the script object and the description.
    ~UI_FRAME() override;

    // Reads the class's own keys of the description. Nothing here.
    virtual void Init(const psSECTION& section);
    // Sets loaded.
    virtual void Load();
    // Nothing here; a container calls it before it deletes the frame and
    // deletes it only once IsReady answers true.
    virtual void Unload();
    // Keeps the three values.
    virtual void SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode);
    virtual void Draw();
    virtual void HandleInput();
    // A mouse event {"userID", "type", "x", "y", "idx"}. Nothing here.
    virtual void HandleMouseEvent(const dsPARAM_LIST_VIEW& params);
    // Calls a function of the frame's movie. Nothing here.
    virtual void Invoke(const char* name, const dsPARAM_LIST_VIEW& args);
    // Raises "OnUpdate()" while started.
    virtual void Update();
    virtual void FlushCommands();
    virtual void Notify(int32_t a, int32_t b);
    // True here.
    virtual bool IsReady();
    // SslInit, then started, unless started.
    virtual void Activate();
    // SslTerm, then not started, when started.
    virtual void Deactivate();
    // Player id 0 when locking, -1 when not.
    virtual void LockToPrimary(bool lock);
    virtual void SetFocus(bool focused);
    // Restores the script object a SslTerm killed; the first time creates
    // it, of the description's script class or, with script text, of a new
    // class derived from it into which the text is compiled (text that does
    // not compile is reported, and the frame runs with its class's script).
    // Then raises "OnInit()".
    virtual void SslInit();
    // Raises "OnTerm()", kills the script object (kept for the next
    // SslInit) and destroys the objects its script made, in order.
    virtual void SslTerm();
    // Reads the description again: when it loads, SslTerm, a new script
    // object from its "ssl" (SslInit), the started flag as it was. No other
    // key is read again.
    virtual void Reload();

    // The in-world screen's call: the script function of that name with
    // the parameters matched by name; the call's status code.
    int32_t CallScript(const char* function, const dsPARAM_LIST_VIEW& params) override;

    // --- the script natives' work --------------------------------------------

    // The host's StartFrame or FinishFrame, when started and hosted.
    void Start();
    void Finish();
    // -1 reported as 0.
    int32_t GetPlayerIdForScript() const { return m_playerId < 0 ? 0 : m_playerId; }
    // A new list; a copy of the host's list for the frame when it has one.
    dsVECTOR_PARAM_LIST::REF GetParams();
    // A new script instance of the "gscls" class `type` named `name` (or
    // "TYPE_N"), kept until the frame stops; a null reference for a type
    // that names no class.
    sslOBJ_REF CreateObject(dsSTRID type, const dsSTRING& name);
    // Destroys the first object made by CreateObject whose script object
    // is `object`; nothing for another object.
    void TermObject(const sslOBJ_REF& object);

    // --- state ---------------------------------------------------------------

    dsSTRID GetInstanceName() const { return m_instanceName; }
    dsSTRID GetDescriptionName() const { return m_descriptionName; }
    int32_t GetPlayerId() const { return m_playerId; }
    UI_FRAME_HOST* GetHost() const { return m_host; }
    bool IsLoaded() const { return m_loaded; }
    bool IsStarted() const { return m_started; }
    bool IsInputEnabled() const { return m_inputEnabled; }
    UI_FRAME_DESC* GetDesc() const { return m_desc.Get(); }
    const dsSTRING& GetScriptSource() const { return m_scriptSource; }
    // The text the next first SslInit compiles (tools add handlers to it).
    void SetScriptSource(const dsSTRING& source) { m_scriptSource = source; }
    // A copy of the reference (null before the first SslInit).
    sslOBJ_REF GetScriptObject() const { return m_scriptObject; }
    const UI_SIZE& GetViewportSize() const { return m_viewportSize; }
    const UI_RECT& GetViewportRect() const { return m_viewportRect; }
    int32_t GetViewportMode() const { return m_viewportMode; }
    bool IsViewportSet() const { return m_viewportSet; }
    int32_t GetCreatedObjectCount() const { return m_createdObjects.Count(); }

protected:
    // Raises the event of the member (a UI_FRAME_MEMBER or an index of a
    // class's own table) on the script object; nothing without one.
    void RaiseEvent(int32_t memberIndex, dsDATA* arguments = nullptr, int count = 0) const;
    void SetStarted(bool started) { m_started = started; }

private:
    friend UI_FRAME* CreateFrame(const char* descriptionName, const char* instanceName, UI_FRAME_HOST* host,
                                 int32_t user, bool reportMissing);

    void DestroyCreatedObjects();

    dsSTRID m_instanceName;
    dsSTRID m_descriptionName;
    int32_t m_playerId = -1;
    UI_FRAME_HOST* m_host = nullptr;
    bool m_loaded = false;
    bool m_started = false;
    bool m_inputEnabled = true;
    dsREF_PTR<UI_FRAME_DESC> m_desc;
    dsSTRING m_scriptSource;
    sslOBJ_REF m_scriptObject;
    UI_SIZE m_viewportSize;
    UI_RECT m_viewportRect;
    int32_t m_viewportMode = 0;
    bool m_viewportSet = false;
    dsVECTOR<sslBASE_INSTANCE*> m_createdObjects;
};

}   // namespace ui_new
