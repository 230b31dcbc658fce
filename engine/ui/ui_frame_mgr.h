// The frame manager (UI class "ui_frame_mgr"): the frame that holds the
// frames of one screen, a stack of those it shows and a queue of commands
// that change the stack.
//
// Its description adds to the frame keys (ui_frame.h):
//   frames      the names of the frames it may show, each also the name of
//               that frame's description file
//   startFrame  the frame shown on load and after a reset ("NULL", the
//               default: none)
//   NAME { load = "..."; unload = "..." }   per listed frame: when it is
//               made and when it goes (UI_LOAD_MODE names; empty or
//               unknown text keeps ON_INIT and ON_TERM)
//
// Load makes the frames whose load mode is ON_INIT or ON_RESET and shows
// the start frame. The stack changes only through the queue: Show, ShowOver,
// Hide, Reset and unload-all are queued (by the script members below or by
// a frame's "Start()" and "Finish()") and worked off, in order, by the next
// Update's processing pass:
//   Show NAME      the top is deactivated (and unloaded when ON_HIDE), NAME
//                  pushed (a second time when it is there already) and
//                  activated;
//   ShowOver NAME  the same, but the top stays running, unfocused, drawn;
//   Hide NAME      only when NAME is the top: popped ("OnChildExit(name)"
//                  raised), the frame below activated, or refocused when a
//                  ShowOver covered it;
//   Reset          every frame popped, the ON_RESET frames made or unloaded,
//                  the start frame shown;
//   unload all     every frame popped and unloaded.
// A frame that is not ready yet (a movie still loading) stops the pass at
// its command, which waits with those after it for the next Update; a
// command for a name the manager does not list, or whose frame cannot be
// made, is dropped. A frame is activated only while the manager is
// started, and each frame taking the top first receives a "move" mouse
// event at the last cursor position. While a Show, ShowOver or Hide waits,
// no input reaches the frames. Unloaded frames are updated until ready,
// then deleted.
//
// Script members, after the thirteen frame members:
//   OnChildExit(name: string)                           event
//   Show(name: string, frameParams: params = null)      queues; the list,
//   ShowOver(name: string, frameParams: params = null)  when given, becomes
//                                                       the frame's params
//   Hide(name: string)  Reset()                         queue
//   GetFrameParams(name: string): params                a copy
//   ForceUpdate()                                       Update at once
//   DisableActive()  EnableActive()                     the top's
//                                                       Deactivate, Activate
//   GetStackTopName(): string  IsFrameOnStack(name : string): bool
//   SetLoadMode(name: string, whenLoad: string, whenUnload: string)
//
// Locks: the stack lock, then the queue lock, then the pending lock, all
// recursive; the render thread's Draw takes the stack lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_frame_desc.h"

namespace ui_new {

// When a listed frame is made (load mode) and when it goes (unload mode).
enum UI_LOAD_MODE : int32_t {
    UI_LOAD_ON_INIT = 0,    // made when the manager loads
    UI_LOAD_ON_TERM = 1,    // goes only with unload-all or the manager
    UI_LOAD_ON_SHOW = 2,    // made when first needed
    UI_LOAD_ON_HIDE = 3,    // goes when it leaves the top by a Show or leaves the stack
    UI_LOAD_ON_RESET = 4,   // made, or goes, on a Reset
};

// The mode a name gives: "ON_INIT" ... "ON_RESET", exactly; `fallback`
// for an empty or unknown text.
int32_t UI_ParseLoadMode(const char* text, int32_t fallback);

// The members of the manager's own script table, in registration order.
enum UI_FRAME_MGR_MEMBER : int {
    UI_MGR_ON_CHILD_EXIT = 0,
    UI_MGR_SHOW,
    UI_MGR_SHOW_OVER,
    UI_MGR_HIDE,
    UI_MGR_GET_FRAME_PARAMS,
    UI_MGR_RESET,
    UI_MGR_FORCE_UPDATE,
    UI_MGR_DISABLE_ACTIVE,
    UI_MGR_ENABLE_ACTIVE,
    UI_MGR_GET_STACK_TOP_NAME,
    UI_MGR_IS_FRAME_ON_STACK,
    UI_MGR_SET_LOAD_MODE,
    UI_MGR_MEMBER_COUNT
};

// The member's index in the manager's script class; -1 before the first
// registration and after a failed one.
int UI_GetFrameMgrMemberIndex(int member);

// The description of "ui_frame_mgr": the frame members, then the
// manager's own on a class built for it.
class UI_FRAME_MGR_DESC : public UI_FRAME_DESC {
public:
    UI_FRAME_MGR_DESC() = default;
    UI_FRAME_MGR_DESC(const UI_FRAME_MGR_DESC&) = default;
    UI_FRAME_MGR_DESC& operator=(const UI_FRAME_MGR_DESC&) = default;
    ~UI_FRAME_MGR_DESC() override;

    using UI_FRAME_DESC::RegisterNatives;
    bool RegisterNatives(const char* className) override;

private:
    uint8_t m_mgrNativesRegistered = 0;
};

class UI_FRAME_MGR : public UI_FRAME, public UI_FRAME_HOST {
public:
    // The commands of the queue.
    enum : int32_t {
        CMD_SHOW = 1,
        CMD_SHOW_OVER = 2,
        CMD_HIDE = 3,
        CMD_RESET = 4,
        CMD_UNLOAD_ALL = 5,
    };

    UI_FRAME_MGR();
    // Ends its own script, then destroys every frame it holds.
    ~UI_FRAME_MGR() override;

    void Init(const psSECTION& section) override;
    void Load() override;
    void Unload() override;
    void SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode) override;
    void Draw() override;
    void HandleInput() override;
    void HandleMouseEvent(const dsPARAM_LIST_VIEW& params) override;
    void Invoke(const char* name, const dsPARAM_LIST_VIEW& args) override;
    void Update() override;
    void FlushCommands() override;
    void Notify(int32_t a, int32_t b) override;
    bool IsReady() override;
    void Activate() override;
    void Deactivate() override;
    void LockToPrimary(bool lock) override;
    void SetFocus(bool focused) override;

    // Queue Show and Hide.
    void StartFrame(dsSTRID descriptionName, int32_t user) override;
    void FinishFrame(dsSTRID descriptionName, int32_t user) override;
    const dsVECTOR_PARAM_LIST* GetFrameParams(dsSTRID descriptionName, int32_t user) override;

    // --- the script members' work ----------------------------------------------

    // Queues a command; with a list, a listed frame's parameters become a
    // copy of it first (Show, ShowOver).
    void QueueCommand(int32_t operation, dsSTRID name, const dsVECTOR_PARAM_LIST* params = nullptr);
    // The top frame's Deactivate; its Activate (after the cursor event).
    void DisableActive();
    void EnableActive();
    // The top's name; the null id for an empty stack.
    dsSTRID GetStackTopName() const;
    bool IsFrameOnStack(dsSTRID name) const;
    // Sets the modes (text as in UI_ParseLoadMode; unknown text keeps a
    // mode), then makes the frame at once when it is now ON_INIT or
    // ON_RESET, or unloads it at once when it is now ON_HIDE and not on the
    // stack.
    void SetLoadMode(dsSTRID name, const char* whenLoad, const char* whenUnload);

    // --- state -----------------------------------------------------------------

    // The stack, bottom first.
    const dsVECTOR<dsSTRID>& GetStack() const { return m_stack; }
    dsSTRID GetStartFrame() const { return m_startFrame; }
    int32_t GetFrameCount() const { return m_frames.Count(); }
    // The listed frame's frame (null when not made) and modes; null, -1 for
    // a name not listed.
    UI_FRAME* FindFrame(dsSTRID name) const;
    int32_t GetLoadMode(dsSTRID name) const;
    int32_t GetUnloadMode(dsSTRID name) const;
    int32_t GetQueuedCount() const { return m_queue.Count(); }
    int32_t GetPendingCount() const { return m_pending.Count(); }

private:
    struct ENTRY {
        dsSTRID name;
        UI_FRAME* frame = nullptr;
        int32_t loadMode = UI_LOAD_ON_INIT;
        int32_t unloadMode = UI_LOAD_ON_TERM;
        dsVECTOR_PARAM_LIST params;
    };
    struct COMMAND {
        int32_t operation;
        dsSTRID name;
        bool done;
    };

    ENTRY* FindEntry(dsSTRID name);
    const ENTRY* FindEntry(dsSTRID name) const;
    ENTRY* TopEntry();

    bool EnsureLoaded(ENTRY& entry);
    bool EntryReady(ENTRY& entry);
    void HideTop(ENTRY& entry);
    void UnloadEntry(ENTRY& entry);
    void ActivateTop(ENTRY& entry);
    void SendCursor(ENTRY& entry);
    void ExitTop();
    void ExitAll();
    enum RUN { RUN_DONE, RUN_SKIPPED, RUN_STOP };
    // Works off the queue (see the header); the caller holds the stack lock.
    void ProcessCommands();
    // One command of a pass: done, skipped (a Hide of a frame not on top,
    // left in the queue) or stopping the pass.
    RUN RunCommand(int32_t operation, dsSTRID name);

    dsVECTOR<ENTRY> m_frames;
    dsVECTOR<dsSTRID> m_stack;
    dsSTRID m_startFrame;
    dsVECTOR<COMMAND> m_queue;
    dsVECTOR<UI_FRAME*> m_pending;
    float m_cursorX = 0.0f;
    float m_cursorY = 0.0f;
    // Set while a processing pass runs: a pass that a frame's script starts
    // meanwhile (ForceUpdate) leaves the queue to it.
    bool m_processing = false;
    osCRITICAL_SECTION m_stackLock;
    osCRITICAL_SECTION m_queueLock;
    osCRITICAL_SECTION m_pendingLock;
};

}   // namespace ui_new
