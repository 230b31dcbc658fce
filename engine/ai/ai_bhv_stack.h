// The AI unit's behaviour stack. `base_stack` is the null stack, which
// holds only its owner and whose every answer is false, null or 0 (its name
// "base_stack", no behaviours); a unit whose class's stack kind is 1 gets
// one, as does a unit that must not think (a turret's brain on a client);
// Promote replaces it by a working one. `bhvSTACK` (kind 4) is the real
// one: at most ten entries, bottom first; it creates behaviours by kind or
// descriptor name (ai_behav_desc.h), starts them in order, drives the top
// ones every frame, forwards the unit's notices, ends and disposes of them
// and refills itself with a default behaviour when it runs empty.
//
// Names used below: the top is the last behaviour of the view (the
// distinct behaviours of the entries, rebuilt at every settle); the active
// set is the view from the top down to and including the first major
// (not BACKGROUND) behaviour; a behaviour is open while not FINISHED.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_fixed_vec.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ps/ps_section.h"

class aiUNIT;
class bhvBASE;
class bhvPARAMS;
class bhvSTACK;
class iaOBJECT;
class dsDATA;

// An object a unit retires during its frame and destroys at its end.
class aiRETIRED {
public:
    virtual ~aiRETIRED() = default;
};

// A request the stack keeps for a later behaviour, one per type; it
// expires after two late updates.
class bhvREQUEST {
public:
    explicit bhvREQUEST(int32_t type) : type(type) {}
    virtual ~bhvREQUEST() = default;
    int32_t type;
    int32_t countdown = 2;
};

// The capacities.
inline constexpr int32_t bhvSTACK_ENTRIES = 10;
inline constexpr int32_t bhvSTACK_FINISHED = 20;
inline constexpr int32_t bhvSTACK_START_LIMIT = 30;
// The pending-danger state (bhvSTACK::DangerState) of a danger a behaviour
// has taken up.
inline constexpr int32_t bhvDANGER_TAKEN = 4;

class base_stack {
public:
    explicit base_stack(aiUNIT* owner) : m_owner(owner) {}
    virtual ~base_stack() = default;
    base_stack(const base_stack&) = delete;
    base_stack& operator=(const base_stack&) = delete;

    virtual const char* ClassName() const { return "base_stack"; }
    virtual bool SetBHV(const char* name);
    virtual bool PushBHV(const char* name);
    virtual void Update() {}
    virtual void UpdateLate() {}
    // Update, then UpdateLate: the frame's two halves, which the unit's
    // frame runs one after the other, in one call.
    virtual void UpdateFrame()
    {
        Update();
        UpdateLate();
    }
    virtual void UpdateB() {}
    virtual void UpdateC() {}
    virtual void TickAll(float dt) { (void)dt; }
    virtual const char* InProcessText() const { return ""; }
    virtual int32_t HeldCount() const { return 0; }
    virtual bool HasKind(int32_t kind) const;
    virtual bhvBASE* FindById(int32_t id) const;
    virtual bhvBASE* FindByKind(int32_t kind) const;
    virtual void CancelByKind(int32_t kind) { (void)kind; }
    virtual void FailByKind(int32_t kind) { (void)kind; }
    virtual void ForcedClear() {}
    virtual bool IsUnwinding() const { return false; }
    // Takes the request over.
    virtual void SetPendingRequest(bhvREQUEST* request);
    virtual bhvREQUEST* FindPendingRequest(int32_t type) const;
    virtual void AllSignalI(int32_t value) { (void)value; }
    virtual bool GetTargetPos(m3dV& out) const;
    // "BHV_STACK_TOP": the top's dump line; "BHV_STACK_FULL": every view
    // entry's, bottom first, each followed by ", "; else empty.
    virtual dsSTRING Describe(dsSTRID name) const;
    virtual bool CancelByNameAndAbove(const char* name);
    virtual bool FailByNameAndAbove(const char* name);
    virtual void CancelMovement() {}
    virtual void NoticeWounded(float amount) { (void)amount; }
    virtual void TopSignalF(float time) { (void)time; }
    virtual void TopSignal() {}
    virtual void ActiveSignal() {}
    virtual void TopSignalB() {}
    virtual bool AnyQuery() { return false; }
    virtual void NoticeStuck() {}
    // The unit's gravity changed back to normal: every open behaviour hears
    // OnGravityChanged, the top first. Nothing in the base.
    virtual void NoticeGravityChanged() {}
    virtual bool TopQuery(int32_t value);
    virtual void NoticeGoalBlocked(float amount) { (void)amount; }
    virtual bool PostPendingDanger() { return false; }
    virtual void TopSignalI(int32_t value) { (void)value; }
    virtual void NotifyLinkedFailed(int32_t id, const bhvBASE& failed);
    virtual void TopSignalJ(int32_t value) { (void)value; }
    virtual void TopSignalK(int32_t value) { (void)value; }
    // The unit is about to die.
    virtual void TopSignalC() {}
    virtual void ActiveSignalB() {}
    virtual void ActiveSignalC() {}
    // The parameters are the caller's; a null name gives "no script".
    virtual bool SetByParams(bhvPARAMS& params, const char* name);
    virtual bool PushByParams(bhvPARAMS& params, bool major, const char* name);
    virtual bhvBASE* Top() const { return nullptr; }
    virtual bhvBASE* TopMajor(const char* name) const;
    virtual bhvBASE* AboveIfBackground(const bhvBASE* behaviour) const;
    virtual bhvBASE* Below(const bhvBASE* behaviour) const;
    virtual void SetHookCaller(int32_t id) { (void)id; }
    virtual void ClearHookCaller() {}
    virtual int32_t HookCaller() const { return 0; }
    virtual void Reset() {}
    virtual bhvBASE* CreateByName(const char* name);
    virtual bool AnyAccepts(iaOBJECT* target, int32_t event);
    // An event text offered to the open behaviours' named handlers; whether
    // one handled it (none here).
    virtual bool HandleNamedEvent(const char* text)
    {
        (void)text;
        return false;
    }
    virtual bhvBASE* CreateByKind(int32_t kind);
    virtual int32_t KindOfType(const char* word) const;
    virtual void SetDefault() {}
    // Turns the unit's stack into a working one: an engine stack (bhvSTACK)
    // for the unit takes the unit's stack slot, which releases the stack the
    // slot held (this one, when it was the unit's). The engine stack answers
    // with nothing.
    virtual void Promote(aiUNIT& unit);

    // What the unit core asks of any stack.
    aiUNIT* GetOwner() const { return m_owner; }
    // UpdateFrame, then TickAll: one frame of the stack.
    void FrameStep(float dt);
    // Busy: the top behaviour is open.
    bool IsBusy() const;
    // The top behaviour's id; -1 without one.
    int32_t CurrentId() const;
    // The owner behaviour of a fired timer is told (NoticeTimer) unless it
    // has ended.
    void DeliverTimer(int32_t timer, int32_t owner);
    // Offers the call to the open behaviours from the top down; whether one
    // handled it.
    bool CallBhvFuncOnce(const char* prefix, const char* function);
    // The unit's look target, handed over by its navigation agent: the top
    // reads it in the stack's next update, after which it is dropped.
    void TakeLookTarget(const m3dV& point, int32_t value)
    {
        m_lookTarget = point;
        m_lookTargetValue = value;
        m_hasLookTarget = true;
    }
    // The handed look target; null when none is held.
    const m3dV* HandedLookTarget() const { return m_hasLookTarget ? &m_lookTarget : nullptr; }
    int32_t HandedLookTargetValue() const { return m_lookTargetValue; }
    void DropLookTarget() { m_hasLookTarget = false; }

protected:
    aiUNIT* m_owner;

private:
    m3dV m_lookTarget = {0.0f, 0.0f, 0.0f};
    int32_t m_lookTargetValue = 0;
    bool m_hasLookTarget = false;
};

// The game's behaviour factory: a behaviour of one of the game's own
// classes for the kind and unit, or null (the built-in table is used).
using bhvGAME_FACTORY = bhvBASE* (*)(int32_t kind, aiUNIT* unit);
void bhvSetGameFactory(bhvGAME_FACTORY factory);
bhvGAME_FACTORY bhvGetGameFactory();

class bhvSTACK : public base_stack {
public:
    explicit bhvSTACK(aiUNIT* owner);
    // Disposes of every held behaviour without reporting its end.
    ~bhvSTACK() override;

    const char* ClassName() const override { return "bhvSTACK"; }
    // Creates by name, clears the stack, pushes. A name that makes nothing
    // leaves the stack as it is.
    bool SetBHV(const char* name) override;
    bool PushBHV(const char* name) override;
    // The frame's steps and the searches the stack's own steps use are
    // final: its steps call them directly.
    void Update() final;
    void UpdateLate() final;
    // A steady stack of one entry has its top run its two halves with
    // nothing of the stack's between them but the look target dropped
    // (bhvBASE::UpdateSteadyFrame: an update, background or settling step
    // would change nothing); any other stack, or one that the first half
    // changed, takes them as Update and UpdateLate.
    void UpdateFrame() final;
    void UpdateB() final;
    void UpdateC() final;
    void TickAll(float dt) final;
    // Formatted when asked: pushes only note the operation and the name.
    const char* InProcessText() const override;
    int32_t HeldCount() const override { return m_finished.Count() + m_entries.Count(); }
    bool HasKind(int32_t kind) const final;
    bhvBASE* FindById(int32_t id) const final;
    bhvBASE* FindByKind(int32_t kind) const final;
    void CancelByKind(int32_t kind) override;
    void FailByKind(int32_t kind) override;
    void ForcedClear() override;
    bool IsUnwinding() const override { return (m_state & kUnwinding) != 0; }
    void SetPendingRequest(bhvREQUEST* request) override;
    bhvREQUEST* FindPendingRequest(int32_t type) const override;
    void AllSignalI(int32_t value) override;
    bool GetTargetPos(m3dV& out) const override;
    dsSTRING Describe(dsSTRID name) const override;
    bool CancelByNameAndAbove(const char* name) override;
    bool FailByNameAndAbove(const char* name) override;
    void CancelMovement() override;
    void NoticeWounded(float amount) override;
    void TopSignalF(float time) override;
    void TopSignal() override;
    void ActiveSignal() override;
    void TopSignalB() override;
    bool AnyQuery() override;
    void NoticeStuck() override;
    void NoticeGravityChanged() override;
    bool TopQuery(int32_t value) override;
    void NoticeGoalBlocked(float amount) override;
    bool PostPendingDanger() override;
    void TopSignalI(int32_t value) override;
    void NotifyLinkedFailed(int32_t id, const bhvBASE& failed) override;
    void TopSignalJ(int32_t value) override;
    void TopSignalK(int32_t value) override;
    void TopSignalC() override;
    void ActiveSignalB() override;
    void ActiveSignalC() override;
    bool SetByParams(bhvPARAMS& params, const char* name) override;
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override;
    bhvBASE* Top() const final { return m_view.IsEmpty() ? nullptr : m_view.Last(); }
    bhvBASE* TopMajor(const char* name) const final;
    bhvBASE* AboveIfBackground(const bhvBASE* behaviour) const override;
    bhvBASE* Below(const bhvBASE* behaviour) const override;
    void SetHookCaller(int32_t id) override { m_hookCaller = id; }
    void ClearHookCaller() override;
    int32_t HookCaller() const override { return m_hookCaller; }
    // Unwinds; the unit's "OnInit" event (not for a dead unit nor while the
    // application's APP_QUIET_UNIT_START is set); the unit's "OnCreate()"
    // through its script; refills.
    void Reset() override;
    bhvBASE* CreateByName(const char* name) override;
    bool AnyAccepts(iaOBJECT* target, int32_t event) override;
    // From the top down, the first open behaviour that handles it.
    bool HandleNamedEvent(const char* text) override;
    bhvBASE* CreateByKind(int32_t kind) final;
    int32_t KindOfType(const char* word) const override;
    // Out of action: DEAD (bit 0x2: STAY); else the unit's
    // "SetBHVOnEmptyStack() : bool" through its script (a script class's own
    // function in the native's place), when it answers true and filled the
    // stack; else STAY.
    void SetDefault() override;
    // Already a working stack.
    void Promote(aiUNIT& unit) override { (void)unit; }

    // Cancels every entry and ends them (unwinding while it runs).
    void UnwindAll();
    // Disposal, then the pending behaviours are started; nothing while a
    // settle runs.
    void Settle()
    {
        // The steady frame of a running stack: nothing to dispose of, the
        // view up to date and every entry that may run started.
        if (m_allStarted && !m_viewStale && m_finished.IsEmpty())
            return;
        SettleWork();
    }
    // Refills an empty stack when the task system is idle.
    void AddOnEmpty()
    {
        if (m_entries.IsEmpty())
            RefillEmpty();
    }

    // The section that names resolve in (ai_behav_desc.h): the unit's
    // descriptor set; null: the global descriptors.
    void SetDescriptorSet(const psSECTION& set) { m_descriptors = set; }
    const psSECTION& GetDescriptorSet() const { return m_descriptors; }
    // Calls a function of the unit's script; false when the unit has no
    // script, or with `onlyWhenPresent` none of that name. The answer goes
    // to `result` (may be null).
    virtual bool CallScript(dsSTRID name, dsDATA* arguments, int count, dsDATA* result, bool onlyWhenPresent);

    // The danger PostPendingDanger makes pending: kind 1 a grenade, 2 a
    // fire (both told to the top's hook with the distance), 3 the top's
    // OnPendingDanger. State 2 pending, 3 refused by the hook, 0 none.
    void SetDanger(int32_t kind, float distance);
    int32_t DangerState() const { return m_dangerState; }
    // A behaviour that takes the pending danger over (state 4) keeps it.
    void SetDangerState(int32_t state)
    {
        m_dangerState = state;
        m_steady = false;
    }

    // Within the frame of a steady stack's one entry (UpdateFrame found the
    // stack steady with that entry alone in its view): whether the stack is
    // still steady, and so still holds the entry alone. Every change of the
    // view clears the steady state (MarkViewStale), so the view itself need
    // not be compared.
    bool StillSteady() const { return m_steady; }

    // The entries, bottom first, and the view.
    int32_t EntryCount() const { return m_entries.Count(); }
    bhvBASE* Entry(int32_t index) const { return m_entries[index]; }
    int32_t ViewCount() const { return m_view.Count(); }
    int32_t FinishedCount() const { return m_finished.Count(); }

private:
    enum : int32_t { kUnwinding = 0x1, kSettling = 0x4 };

    // A new behaviour made for a push or set: false when it failed to
    // make; a behaviour already finished goes to the finished list.
    bool Validate(bhvBASE* made, bool& done);
    bool PushWithInterruption(bhvBASE* behaviour);
    bool Append(bhvBASE* behaviour);
    void DeactivateActiveSet();
    void AddFinished(bhvBASE* behaviour);
    void EndProcessing();
    void Dispose();
    void StartPending();
    void Run(bhvBASE* behaviour);
    void PopFinished(bhvBASE* behaviour);
    void RebuildView();
    void RemoveFromView(bhvBASE* behaviour);
    // The operation's format and the name of its behaviour (null: none).
    void SetInProcess(const char* format, const bhvBASE* behaviour);
    // The danger made pending is told to the top (state 2 only).
    void PendingDanger()
    {
        if (m_dangerState == 2)
            TellPendingDanger();
    }
    void TellPendingDanger();
    void RefillEmpty();
    // The pending requests' frame countdown: those that ran out go. Out of
    // line: most frames hold none.
    [[gnu::noinline]] void CountDownRequests();
    // Update and TickAll for any stack; the two take a steady stack of one
    // entry themselves, with nothing to save round it (out of line, so that
    // the one-entry frame keeps no registers of their loops).
    [[gnu::noinline]] void UpdateEvery();
    [[gnu::noinline]] void TickEach(float dt);
    // UpdateBackground for each open entry under the top, downward while
    // the entry above it is a background one.
    void UpdateBackgrounds();
    // The first and the late half of a frame; `variant`: UpdateB, UpdateC.
    // Inline in the frame's steps, which differ only in the hook they call
    // (defined and used in ai_bhv_stack.cpp alone).
    template <bool VARIANT>
    inline void UpdateSteps();
    template <bool VARIANT>
    inline void UpdateLateSteps();
    // The late update's last step: the requests counted down and the
    // steady state taken while the stack is not steady.
    inline void LateTail();
    // The active set, top first; stops after the first major one.
    template <class FN>
    void ForActiveSet(FN fn);
    bhvBASE* OpenTop() const;

    // Settle would change nothing.
    bool IsSettled() const;
    void SettleWork();
    // The frame's steady state: no danger to tell, nothing to dispose of
    // or start, entries held and no pending request, as the last late
    // update found them. Every change to one of those clears it
    // (MarkViewStale, AddFinished, PostPendingDanger, SetDangerState,
    // SetPendingRequest); while it is set the frame skips those steps,
    // which would change nothing. It sits beside the view, which the frame
    // reads anyway.
    bool m_steady = false;
    bool SteadyNow() const
    {
        return m_dangerState != 2 && m_allStarted && !m_viewStale && m_finished.IsEmpty() && !m_entries.IsEmpty() &&
               m_requests.empty();
    }
    // Inline: a stack never holds more than its ten entries (the view is
    // their copy) and its twenty finished behaviours.
    dsFIXED_VEC<bhvBASE*, bhvSTACK_ENTRIES> m_view;
    dsFIXED_VEC<bhvBASE*, bhvSTACK_ENTRIES> m_entries;     // owned
    dsFIXED_VEC<bhvBASE*, bhvSTACK_FINISHED> m_finished;   // owned
    int32_t m_state = 0;
    // The entries changed since the view was last their copy.
    bool m_viewStale = false;
    // Every entry from the top down to the first major has started, as
    // IsSettled last found with the entries as they are.
    mutable bool m_allStarted = false;
    void MarkViewStale()
    {
        m_viewStale = true;
        m_allStarted = false;
        m_steady = false;
    }
    int32_t m_hookCaller;
    std::vector<std::unique_ptr<bhvREQUEST>> m_requests;
    const char* m_inProcessFormat = "";
    char m_inProcessName[64] = {};
    mutable char m_inProcessText[128] = {};
    psSECTION m_descriptors;
    int32_t m_dangerKind = 0;
    int32_t m_dangerState = 0;
    float m_dangerDistance = -1.0f;
};
