// The state machine at run time.
//
// An fsmMACHINE owns the states built for one state-machine description
// (fsm/fsm_desc.h), keeps which one is current and which are wanted next,
// and moves between them one step at a time along the description's routes.
// Its own handlers are the description's command map: fsmDESC's event map
// binds them (fsmMACHINE::ClassEventMap), so a machine answers its commands
// once it has its description.
//
// Goals. The goal stack has two levels, 0 and 1; a state's level is its
// priority in the description (or, for a state added beyond the
// description's, its GetPriority). A goal at level 1 hides a goal at level 0
// until it is reached; then the level-0 goal is the top goal again. A
// priority above 1 is taken as 1 and one below 0 as 0.
//
// Steps. Towards the top goal the machine asks the current state for a
// route (LookupGoalSlot), else the description's route; the route's type
// decides: 0 ("deny") takes its next state, or the goal once the current
// state is finished; 1 ("inst") goes at once; 2 ("wait") goes to the next
// state once the current state is finished; another type goes to its next
// state. A missing next state means no step.
//
// Events. A delivery (HandleEvent, through the machine's event hook) runs
// the machine's handlers, then the current state's HandleEvent; then the
// goals the description names for the event in the current state (unless
// the state keeps them, CollectGoals) become goals, and the machine steps
// when the top goal changed. Events posted
// (PostEvent, HandleEventId) while the machine updates wait for the start
// of its next Update, in posting order.
//
// Synchronisation (fsm/fsm_sync.h). While it is a synchronised server
// (IsRootFlagSet: server sync started and sync enabled) each switch raises
// a change record for the new state, unless the state it leaves takes care
// of the switch (DefersSwitch). Changes raised by its states come in as
// "sync__change_activate" and leave wrapped in a machine change record with
// the change counter, which advances by one (6 wraps to 0) with each; the
// records go to the parent's handlers, or to the machine's listeners
// without a parent, as "sync__change_activate_fsm". A client applies them
// with "sync__change_apply" and its update records with "sync__update"
// (only while its counter matches).
//
// A state named "UNDEF" is the default state: "fsm__reset" goes there.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_sync.h"

struct fsmDESC_REF;

// The data of "fsm__enter": the names of the states to make goals.
struct fsmENTER_LIST {
    const dsSTRID* names = nullptr;
    int count = 0;
};

// The data of "fsm__add": `state` goes to the machine under `name` at
// `index` (-1: appended). The machine takes the state, also when it refuses
// it (an index beyond the byte range).
struct fsmADD_STATE {
    fsmSTATE_BASE* state = nullptr;
    dsSTRID name;
    int index = -1;
};

class fsmMACHINE : public fsmSTATE {
public:
    fsmMACHINE() { UseEventHook(); }
    ~fsmMACHINE() override;

    // The description's command map: the machine's handlers.
    static const fsmEVENT_MAP* ClassEventMap();

    // The description the machine runs (its states come through
    // "fsm__add"); also the owner of its handlers.
    void SetMachineDesc(const dsSHARED_PTR<fsmDESC>& description);
    const fsmDESC* GetMachineDesc() const { return m_desc.Get(); }

    // --- what the machine does to its states --------------------------------------
    // Queued while the machine updates, else handled at once; the null id
    // is ignored.
    void PostEvent(fsmEVENT_ID eventId);
    void HandleEventId(fsmEVENT_ID eventId) override { PostEvent(eventId); }
    fsmLISTENER_MAP* GetListenerMap() override { return &m_listeners; }
    // True when no state is current and no default state was looked up.
    bool IsDefaultCurrent() const { return m_current < 0 && m_defaultIndex == kDefaultUnknown; }
    // The machine's handlers, or-ed with the current state's Query.
    bool Query(int16_t queryType, void* result) override;
    // The machine's handlers, then every state's BroadcastEvent.
    void BroadcastEvent(fsmEVENT_ID eventId, void* data) override;
    bool IsInTargetState() const override;
    // Server sync started and sync enabled.
    bool IsRootFlagSet() const override { return m_serverSync && m_syncEnabled; }
    // Switches server sync; answers the new value.
    bool ToggleRootFlag() override;
    // With a parent, its answer; without, whether a listener takes the
    // machine's change records.
    bool HasSyncReceiver() const override;
    void Update(float dt) override;
    // The current state's pre-update (Poll), then the deferred enter
    // requests and events.
    void ProcessDeferred();
    // Steps, the current state's Process, steps.
    void Process() override;
    void ApplyFrame() override;
    // To every state.
    void SetContext(ctrlCONTEXT* context) override;
    // The current state's (the machine itself has none).
    ctrlCONTEXT* GetCurrentContext() const override;
    void Refresh() override;
    // A machine change record, a machine update record.
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;

    // --- goals and steps -------------------------------------------------------------
    void GoToState(int index);
    // To the state named "UNDEF", when there is one.
    void GoToDefault();
    // Makes `index` the goal of its level; nothing for -1 or a missing state.
    void SetGoal(int index);
    // One step towards the top goal (see the header).
    void UpdateTransitions();
    // Whether the machine has nothing left to do: with an "UNDEF" state,
    // when it is current and the top goal; without, when the current state
    // is finished and no other goal waits (also with no current state).
    bool IsIdle();
    // Asks for the state `name` to become a goal at the next update.
    void RequestEnter(dsSTRID name);

    // --- synchronisation --------------------------------------------------------------
    bool IsSyncServer() const { return IsRootFlagSet(); }
    void SetSyncEnabled(bool enabled) { m_syncEnabled = enabled; }
    bool IsClientSync() const { return m_clientSync; }
    // A change raised by the state `stateIndex` (its record `payload`):
    // leaves as a machine change record (see the header).
    void RequestChange(uint8_t flag, int stateIndex, std::unique_ptr<fsmSYNC_RECORD> payload);
    // Applies a machine change record: the machine goes to its state and
    // hands the payload to it.
    void ApplyChange(fsmSYNC_CHANGE_REC& record);
    // The current state's captured record wrapped in the machine's; null
    // when it gives none.
    std::unique_ptr<fsmSYNC_STATE_REC> CaptureState();
    // The index byte of the machine within its parent; a machine not at 0
    // leaves its counter alone when it passes changes on.
    void SetBaseFlag(uint8_t flag) { m_baseFlag = flag; }
    int GetCounter() const { return m_counter; }

    // --- inspection ---------------------------------------------------------------------
    int StateCount() const { return int(m_states.size()); }
    fsmSTATE_BASE* GetState(int index) const
    {
        return index >= 0 && index < StateCount() ? m_states[size_t(index)].state.get() : nullptr;
    }
    dsSTRID GetStateName(int index) const
    {
        return index >= 0 && index < StateCount() ? m_states[size_t(index)].name : dsSTRID();
    }
    int FindState(dsSTRID name) const;
    int GetCurrent() const { return m_current; }
    fsmSTATE_BASE* GetCurrentState() const { return GetState(m_current); }
    // The top goal; -1 when none.
    int GetTopGoal() const { return m_top > 1 ? m_slots[m_top] : -1; }
    int GetGoalTop() const { return m_top; }
    // "current" or "current -> goal"; "???" for a missing name.
    dsSTRING DebugText() const;
    // The current state's and the top goal's names ("???" for none).
    void StateNames(dsSTRID& current, dsSTRID& goal) const;
    void SetName(dsSTRID name) { m_name = name; }
    dsSTRID GetName() const { return m_name; }

    // --- handlers (the command map) -----------------------------------------------------
    void OnEnter(fsmENTER_LIST* list);
    void OnAdd(fsmADD_STATE* add);
    void OnErase(dsSTRID* name);
    void OnReset();
    void OnPopGoalStack();
    void OnStraightEvent(fsmSTRAIGHT_EVENT* event);
    void OnIgnored();
    void OnChangeActivate(fsmCHANGE_NOTICE* notice);
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    void OnServerStart() { m_serverSync = true; }
    void OnServerStop() { m_serverSync = false; }
    void OnClientStart() { m_clientSync = true; }
    void OnClientStop() { m_clientSync = false; }
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);
    bool OnCapture(fsmSTATE_CAPTURE* capture);

protected:
    // The delivery of an event (see the header).
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    struct ENTRY {
        dsSTRID name;
        std::unique_ptr<fsmSTATE_BASE> state;
    };
    static constexpr int kDefaultUnknown = -2;

    int PriorityOf(int index) const;
    // Sends a change record of the machine (parent or listeners).
    void Send(std::unique_ptr<fsmSYNC_CHANGE_REC> record);
    std::unique_ptr<fsmSYNC_CHANGE_REC> NewChange(int index, std::unique_ptr<fsmSYNC_RECORD> payload) const;
    void PopTop();
    // Enters `index` as the only entry of the stack after leaving the
    // current state.
    void SwitchTo(int index);
    // The goals an event gives while `state` is current (its own, else the
    // description's targets) appended to `goals` and set.
    void TakeEventGoals(fsmSTATE_BASE& state, dsSTRID eventId, dsVECTOR<int>& goals);

    dsSHARED_PTR<fsmDESC> m_desc;
    uint8_t m_baseFlag = 0;
    int m_top = 0;
    int m_current = -1;
    int m_slots[4] = {-1, -1, -1, -1};   // goals of levels 0 and 1 in 2 and 3
    std::vector<ENTRY> m_states;
    std::vector<dsSTRID> m_deferredEnters;
    std::vector<dsSTRID> m_deferredEvents;
    std::vector<dsSTRID> m_scratch;
    dsVECTOR<int> m_eventGoals;   // HandleEvent's goals of an event
    bool m_collectingGoals = false;
    bool m_serverSync = false;
    bool m_syncEnabled = true;
    bool m_clientSync = false;
    fsmLISTENER_MAP m_listeners;
    int m_defaultIndex = kDefaultUnknown;
    bool m_updating = false;
    int m_counter = 0;
    dsSTRID m_name;
};

// Whether the machine has reached its end (fsmMACHINE::IsIdle).
bool fsmMachineFinished(fsmMACHINE& machine);

// A root creator of plain machines (fsmLIBRARY::SetRootCreator).
fsmSTATE* fsmNewMachine();

// Event ids: "fsm__enter", "fsm__add", "fsm__erase", "fsm__pop_goal_stack".
const fsmKEPT_EVENT_ID& fsmGetEnterEventId();
const fsmKEPT_EVENT_ID& fsmGetAddEventId();
const fsmKEPT_EVENT_ID& fsmGetEraseEventId();
const fsmKEPT_EVENT_ID& fsmGetPopGoalStackEventId();
