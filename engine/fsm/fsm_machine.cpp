/*
 * Runs a set of named states, one of them current, and moves it toward the top goal of a small
 * stack. An event runs the machine's own handlers, then the current state's; the goals it raises
 * become steps in UpdateTransitions, one step a call. m_top is 0 when the machine stops, 1 with no
 * goal, 2 or 3 when m_slots holds a goal of priority 0 or 1. Changes go out through Send to the
 * parent or, at the root, to the listeners. Incoming ones pass through ApplyChange, whose counter
 * OnSyncUpdate then checks updates against.
 */
#include "engine/fsm/fsm_machine.h"

#include <algorithm>

#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_log_output.h"

namespace {

fsmEVENT_MAP* gMachineMap = nullptr;

// Change counters run 0..6.
constexpr int kCounterModulo = 7;

// Built on the first call, so it does not depend on the initialisation order of other files'
// statics.
const dsSTRID& UndefName()
{
    static const dsSTRID id("UNDEF");
    return id;
}

const dsSTRID& UnknownName()
{
    static const dsSTRID id("???");
    return id;
}

}   // namespace

const fsmKEPT_EVENT_ID& fsmGetEnterEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "enter"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetAddEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "add"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetEraseEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "erase"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetPopGoalStackEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "pop_goal_stack"));
    return id;
}

const fsmEVENT_MAP* fsmMACHINE::ClassEventMap()
{
    return fsmBuildClassEventMap(gMachineMap, &fsmEVENT_MAP_OWNER::ClassEventMap, [](fsmEVENT_MAP& map) {
        using M = fsmMACHINE;
        map.AddEventHandler(fsmGetEnterEventId(), fsmBindEvent<M, &M::OnEnter>());
        map.AddEventHandler(fsmGetAddEventId(), fsmBindEvent<M, &M::OnAdd>());
        map.AddEventHandler(fsmGetEraseEventId(), fsmBindEvent<M, &M::OnErase>());
        map.AddEventHandler(fsmGetResetEventId(), fsmBindEvent<M, &M::OnReset>());
        map.AddEventHandler(fsmGetPopGoalStackEventId(), fsmBindEvent<M, &M::OnPopGoalStack>());
        map.AddEventHandler(fsmGetStraightEventId(), fsmBindEvent<M, &M::OnStraightEvent>());
        // These four names are accepted but have no effect here.
        for (const char* name : {"attach_to_logger", "detach_from_logger", "start_log_logger", "stop_log_logger"})
            map.AddEventHandler(fsmJoinEventId("fsm", name), fsmBindEvent<M, &M::OnIgnored>());
        // A change raised by a state and one raised by a nested machine take the same way up.
        map.AddEventHandler(fsmGetChangeActivateEventId(), fsmBindEvent<M, &M::OnChangeActivate>());
        map.AddEventHandler(fsmGetChangeActivateFsmEventId(), fsmBindEvent<M, &M::OnChangeActivate>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<M, &M::OnChangeApply>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<M, &M::OnSyncUpdate>());
        map.AddEventHandler(fsmGetServerStartEventId(), fsmBindEvent<M, &M::OnServerStart>());
        map.AddEventHandler(fsmGetServerStopEventId(), fsmBindEvent<M, &M::OnServerStop>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<M, &M::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<M, &M::OnClientStop>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<M, &M::OnCollectUpdate>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmSTATE_CAPTURE>(), fsmBindQuery<M, &M::OnCapture>());
    });
}

fsmMACHINE::~fsmMACHINE() = default;

void fsmMACHINE::SetMachineDesc(const dsSHARED_PTR<fsmDESC>& description)
{
    m_desc = description;
    SetDescription(m_desc.Get());
}

// An erased state leaves an empty slot, so a name counts only while its slot holds a state. The
// result -1 may go straight to GetState or SetGoal, which ignore it.
int fsmMACHINE::FindState(dsSTRID name) const
{
    if (name.IsEmpty())
        return -1;
    for (size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].name == name && m_states[i].state)
            return int(i);
    return -1;
}

// --- events ---------------------------------------------------------------------------------

void fsmMACHINE::PostEvent(fsmEVENT_ID eventId)
{
    if (!eventId.IsValid())
        return;
    // During Update only the id is queued, so that the event does not switch states in the middle
    // of the current state's work. Outside Update it is handled before this returns.
    if (m_updating)
        m_deferredEvents.push_back(eventId.Id());
    else
        HandleEvent(eventId, nullptr);
}

bool fsmMACHINE::Query(int16_t queryType, void* result)
{
    bool answered = fsmSTATE::Query(queryType, result);
    // Both are asked, the state last: where both write to the result, the state's answer stands.
    if (fsmSTATE_BASE* current = GetCurrentState())
        answered = current->Query(queryType, result) || answered;
    return answered;
}

// The top goal is noted before the machine's own handlers, so a goal set by "fsm enter" counts as
// a change below. The current state is read after them, so a state they switched to is the one
// that receives the event.
void fsmMACHINE::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    const int topGoal = GetTopGoal();
    RunEventHandlers(eventId, data);
    fsmSTATE_BASE* state = GetCurrentState();
    if (!state)
        return;
    const int before = m_current;
    state->HandleEvent(eventId, data);

    // Goals are taken only if the delivery left the same state in place; after a switch they would
    // be looked up for a state that did not handle the event.
    if (m_current == before && GetCurrentState() == state) {
        // The machine's own list, kept between events, so that a frame's
        // events allocate nothing once it has grown; a delivery nested in
        // this one takes a list of its own.
        if (m_collectingGoals) {
            dsVECTOR<int> nested;
            TakeEventGoals(*state, eventId.Id(), nested);
        } else {
            m_collectingGoals = true;
            m_eventGoals.Clear();
            TakeEventGoals(*state, eventId.Id(), m_eventGoals);
            m_collectingGoals = false;
        }
    }
    if (GetTopGoal() != topGoal)
        UpdateTransitions();
    // The state just reached gets the event too, once: a further switch caused by this delivery
    // does not repeat it.
    if (m_current != before)
        if (fsmSTATE_BASE* now = GetCurrentState())
            now->HandleEvent(eventId, data);
}

void fsmMACHINE::TakeEventGoals(fsmSTATE_BASE& state, dsSTRID eventId, dsVECTOR<int>& goals)
{
    // A state that answers true has settled the event's goals itself; neither the description's
    // table nor SetGoal is used.
    if (state.CollectGoals(eventId, goals))
        return;
    if (m_desc)
        m_desc->GetEventTargets(m_current, eventId, goals);
    if (goals.Count() == 0)
        return;
    const bool refill = m_desc && m_current < m_desc->StateCount() && m_desc->GetState(m_current).refillGoalStack;
    // Naming the current state as a goal empties the stack first. With goal 5 in slot 3 and the
    // current state 4 of priority 0 among the goals, m_top goes to 1, then SetGoal makes it 2 with
    // 4 on top, and 5 is forgotten. Without the refill, 5 would stay on top.
    if (refill)
        for (int i = 0; i < goals.Count(); ++i)
            if (goals[i] == m_current) {
                m_top = 1;
                break;
            }
    for (int i = 0; i < goals.Count(); ++i)
        SetGoal(goals[i]);
}

void fsmMACHINE::BroadcastEvent(fsmEVENT_ID eventId, void* data)
{
    RunEventHandlers(eventId, data);
    // Every state hears it, not just the current one. The loop goes by index because a handler may
    // add states and so move the vector's storage.
    for (size_t i = 0; i < m_states.size(); ++i)
        if (fsmSTATE_BASE* state = m_states[i].state.get())
            state->BroadcastEvent(eventId, data);
}

bool fsmMACHINE::IsInTargetState() const
{
    const int goal = GetTopGoal();
    return goal < 0 || goal == m_current;
}

bool fsmMACHINE::ToggleRootFlag()
{
    m_serverSync = !m_serverSync;
    return m_serverSync;
}

bool fsmMACHINE::HasSyncReceiver() const
{
    // The question climbs to the root, where one listener is enough. Without a receiver no record
    // is built for a step.
    if (const fsmSTATE* parent = GetParent())
        return parent->HasSyncReceiver();
    return m_listeners.Count() > 0;
}

// --- update ---------------------------------------------------------------------------------

void fsmMACHINE::Update(float dt)
{
    // Covers the whole update, so events posted by the state wait for the next one. Transitions
    // run on both sides of the state's Update: goals set before it pick the state to update, and
    // goals set by it take effect in the same frame.
    m_updating = true;
    ProcessDeferred();
    UpdateTransitions();
    if (fsmSTATE_BASE* state = GetCurrentState())
        state->Update(dt);
    UpdateTransitions();
    m_updating = false;
}

void fsmMACHINE::ProcessDeferred()
{
    // With m_clientSync set, only a state that defers switches is polled.
    if (fsmSTATE_BASE* state = GetCurrentState())
        if (!m_clientSync || state->DefersSwitch(nullptr))
            state->Poll();
    // Requests made meanwhile wait for the next update.
    m_scratch.clear();
    m_scratch.swap(m_deferredEnters);
    // Each name goes as an event of its own, so a request can already cause a step before the next
    // one is handled.
    for (const dsSTRID name : m_scratch) {
        fsmENTER_LIST list{&name, 1};
        HandleEvent(fsmGetEnterEventId(), &list);
    }
    m_scratch.clear();
    // Swapped only now, so events posted by the poll or by the enter requests above still go out
    // in this update; those posted by the events below wait for the next.
    m_scratch.swap(m_deferredEvents);
    for (const dsSTRID eventId : m_scratch)
        HandleEvent(eventId, nullptr);
    m_scratch.clear();
}

void fsmMACHINE::Process()
{
    // Same frame as Update, but m_updating stays as it is and the queues are not touched.
    UpdateTransitions();
    if (fsmSTATE_BASE* state = GetCurrentState())
        state->Process();
    UpdateTransitions();
}

void fsmMACHINE::ApplyFrame()
{
    if (fsmSTATE_BASE* state = GetCurrentState())
        state->ApplyFrame();
}

void fsmMACHINE::SetContext(ctrlCONTEXT* context)
{
    for (ENTRY& entry : m_states)
        if (entry.state)
            entry.state->SetContext(context);
}

ctrlCONTEXT* fsmMACHINE::GetCurrentContext() const
{
    const fsmSTATE_BASE* state = GetCurrentState();
    return state ? state->GetContext() : nullptr;
}

void fsmMACHINE::Refresh()
{
    if (fsmSTATE_BASE* state = GetCurrentState())
        state->Refresh();
}

void fsmMACHINE::RequestEnter(dsSTRID name) { m_deferredEnters.push_back(name); }

// --- goals and steps --------------------------------------------------------------------------

int fsmMACHINE::PriorityOf(int index) const
{
    // The description decides for the states it lists; a state added beyond them is asked itself.
    int priority = 0;
    if (m_desc && index < m_desc->StateCount())
        priority = m_desc->GetState(index).priority;
    else if (const fsmSTATE_BASE* state = GetState(index))
        priority = state->GetPriority();
    // Two levels only: a priority above 1 has no slot of its own.
    return std::clamp(priority, 0, 1);
}

void fsmMACHINE::SetGoal(int index)
{
    if (!GetState(index))
        return;
    const int slot = PriorityOf(index) + 2;
    // Slots skipped on the way up may hold old goals, so they are marked empty. From m_top 1, a
    // goal of priority 1 clears slot 2 and fills slot 3. A goal of priority 0 set while m_top is 3
    // only replaces slot 2 and waits under the higher one.
    for (int k = std::max(m_top + 1, 2); k < slot; ++k)
        m_slots[k] = -1;
    m_top = std::max(m_top, slot);
    m_slots[slot] = index;
}

void fsmMACHINE::PopTop()
{
    // Slot 2 is the floor: the lowest goal is replaced, not popped.
    if (m_top > 2)
        --m_top;
}

void fsmMACHINE::GoToState(int index)
{
    if (index == m_current && index >= 0)
        return;
    // The one jump that this method reports, and it does so before the current state has left.
    if (index == 0 && IsSyncServer() && m_desc && m_desc->IsSyncResetHack() && HasSyncReceiver())
        Send(NewChange(0, nullptr));
    if (fsmSTATE_BASE* state = GetCurrentState()) {
        // The reset comes while the state is still entered, so whatever it resets inside is done
        // before its Exit.
        state->HandleEvent(fsmGetResetEventId(), nullptr);
        state->Exit();
    }
    if (!GetState(index)) {
        // m_current is cleared first, so the nested GoToState does not exit the old state again.
        // It cannot recurse further, as GoToDefault passes only an index that holds a state.
        m_current = -1;
        m_top = 0;
        GoToDefault();
        return;
    }
    m_top = 1;
    m_current = index;
    // The state becomes its own goal and all older goals are dropped; otherwise the next
    // transition would lead away from it.
    SetGoal(index);
    fsmEnterState(*m_states[size_t(index)].state);
}

void fsmMACHINE::GoToDefault()
{
    // The search result is kept, -1 included, until OnAdd or OnErase touches the default state.
    if (m_defaultIndex == kDefaultUnknown)
        m_defaultIndex = FindState(UndefName());
    if (m_defaultIndex >= 0 && GetState(m_defaultIndex) && m_defaultIndex != m_current)
        GoToState(m_defaultIndex);
}

// Takes at most one step per call, so a route through several states needs several calls, each
// asking for the route from the state reached so far.
void fsmMACHINE::UpdateTransitions()
{
    while (m_top > 2 && m_slots[m_top] == m_current)
        --m_top;
    const int goal = GetTopGoal();
    fsmSTATE_BASE* state = GetCurrentState();
    if (m_top <= 1 || goal < 0 || goal == m_current || !state)
        return;

    fsmROUTE route;
    route.target = uint8_t(goal);
    // Used as it is when neither the state nor the description has a route: with the goal as next
    // state, the switch below is immediate.
    fsmROUTE_STEP step{fsmROUTE_DENY, uint8_t(goal)};
    if (state->LookupGoalSlot(goal, route))
        step = fsmROUTE_STEP{route.type, route.next};
    else if (m_desc && m_current < m_desc->StateCount())
        step = m_desc->GetRoute(m_current, goal);

    const int next = step.next == fsmSTATE_NONE ? -1 : step.next;
    int to = -1;
    // Say the goal is 5. A WAIT step with next 3 stays put until the state has finished, then goes
    // to 3. An INST step without a next state goes to 5 at once; a DENY step without one goes to 5
    // only when the state has finished.
    switch (step.type) {
    case fsmROUTE_DENY: to = next >= 0 ? next : (state->IsFinished() ? goal : -1); break;
    case fsmROUTE_INST: to = next >= 0 ? next : goal; break;
    case fsmROUTE_WAIT: to = state->IsFinished() ? next : -1; break;
    default: to = next; break;
    }
    if (to < 0 || to == m_current || !GetState(to))
        return;

    const fsmSTATE_ENTRY* target = m_desc && to < m_desc->StateCount() ? &m_desc->GetState(to) : nullptr;
    state->Exit();
    m_current = to;
    if (m_top == 0)
        m_top = 1;
    // Sent before the new state is entered, so records its Enter causes come after this one. The
    // state asked about deferring is the one just left.
    if (IsSyncServer() && !state->DefersSwitch(target) && HasSyncReceiver())
        Send(NewChange(to, nullptr));
    fsmEnterState(*m_states[size_t(to)].state);
    // A goal reached is dropped at once. With 4 in slot 2 and 7 in slot 3, arriving in 7 lowers
    // m_top to 2, and the next call heads for 4.
    while (m_top > 2 && m_slots[m_top] == m_current)
        --m_top;
}

bool fsmMACHINE::IsIdle()
{
    if (m_defaultIndex == kDefaultUnknown)
        m_defaultIndex = FindState(UndefName());
    // With a default state, resting there is enough and its IsFinished is not asked. Without one,
    // the current state must have finished with no other goal open.
    if (m_defaultIndex >= 0)
        return m_current == m_defaultIndex && (GetTopGoal() < 0 || GetTopGoal() == m_defaultIndex);
    fsmSTATE_BASE* state = GetCurrentState();
    if (!state)
        return true;
    const int goal = GetTopGoal();
    return state->IsFinished() && (goal < 0 || goal == m_current);
}

bool fsmMachineFinished(fsmMACHINE& machine) { return machine.IsIdle(); }

// --- synchronisation -----------------------------------------------------------------------------

std::unique_ptr<fsmSYNC_CHANGE_REC> fsmMACHINE::NewChange(int index, std::unique_ptr<fsmSYNC_RECORD> payload) const
{
    auto record = std::make_unique<fsmSYNC_CHANGE_REC>();
    record->stateIndex = index;
    record->stateCount = StateCount();
    record->counter = m_counter;
    record->payload = std::move(payload);
    return record;
}

void fsmMACHINE::Send(std::unique_ptr<fsmSYNC_CHANGE_REC> record)
{
    fsmCHANGE_NOTICE notice;
    // A parent machine's OnChangeActivate puts this index into its own record as the state index
    // and wraps the record as payload, so records nest one level per machine.
    notice.index = m_baseFlag;
    notice.record = std::move(record);
    // Only the parent's own handlers run; HandleEvent would also pass the notice down to its
    // current state.
    if (fsmSTATE* parent = GetParent())
        parent->RunEventHandlers(fsmGetChangeActivateFsmEventId(), &notice);
    else
        m_listeners.Fire(fsmGetChangeActivateFsmEventId(), &notice);
}

void fsmMACHINE::RequestChange(uint8_t flag, int stateIndex, std::unique_ptr<fsmSYNC_RECORD> payload)
{
    // Counts 0 to 6 and then 0 again. Steps sent by UpdateTransitions carry the counter without
    // raising it.
    if (flag == 0 && m_baseFlag == 0)
        m_counter = (m_counter + 1) % kCounterModulo;
    Send(NewChange(stateIndex, std::move(payload)));
}

// The index must hold a state. Goals are dropped without a new one, so the machine stays here
// until a goal is set, and nothing is sent back.
void fsmMACHINE::SwitchTo(int index)
{
    if (fsmSTATE_BASE* state = GetCurrentState())
        state->Exit();
    m_top = 1;
    m_current = index;
    fsmEnterState(*m_states[size_t(index)].state);
}

void fsmMACHINE::ApplyChange(fsmSYNC_CHANGE_REC& record)
{
    const int index = record.stateIndex;
    if (index < 0 || index >= StateCount())
        return;
    fsmSTATE_BASE* target = GetState(index);
    if (target && index != m_current) {
        // Here the change is only a goal, reached by the usual routes; the record's counter and
        // payload are left unused.
        if (m_desc && m_desc->IsSelfSyncHack()) {
            if (GetTopGoal() != index)
                SetGoal(index);
            UpdateTransitions();
            return;
        }
        fsmSTATE_BASE* current = GetCurrentState();
        const fsmSTATE_ENTRY* entry = m_desc && index < m_desc->StateCount() ? &m_desc->GetState(index) : nullptr;
        // The switch is put off: the target gets the payload without being entered, and state and
        // counter stay as they were.
        if (current && current->DefersSwitch(entry)) {
            if (record.payload)
                target->RunEventHandlers(fsmGetChangeApplyOfflineEventId(), record.payload.get());
            return;
        }
        SwitchTo(index);
    }
    m_counter = record.counter;
    // Applied after the switch, so that Enter cannot overwrite it, and to whatever state is
    // current by then.
    if (record.payload)
        if (fsmSTATE_BASE* current = GetCurrentState())
            current->RunEventHandlers(fsmGetChangeApplyEventId(), record.payload.get());
}

std::unique_ptr<fsmSYNC_STATE_REC> fsmMACHINE::CaptureState()
{
    fsmSTATE_BASE* state = GetCurrentState();
    if (!state)
        return nullptr;
    fsmSTATE_CAPTURE capture;
    // The qualified call skips overrides of Query; one that also asks an inner state, as this
    // class's does, could replace the captured record.
    state->fsmSTATE::Query(fsmQueryTypeNumber<fsmSTATE_CAPTURE>(), &capture);
    if (!capture.record)
        return nullptr;
    auto record = std::make_unique<fsmSYNC_STATE_REC>();
    record->stateIndex = m_current;
    record->stateCount = StateCount();
    record->counter = m_counter;
    record->payload = std::move(capture.record);
    return record;
}

// Must be the type OnChangeApply casts to, as it ignores others; the update record is tied to
// OnSyncUpdate in the same way.
std::unique_ptr<fsmSYNC_RECORD> fsmMACHINE::CreateChangeRecord() { return std::make_unique<fsmSYNC_CHANGE_REC>(); }

std::unique_ptr<fsmSYNC_RECORD> fsmMACHINE::CreateUpdateRecord() { return std::make_unique<fsmSYNC_STATE_REC>(); }

// --- handlers --------------------------------------------------------------------------------------

void fsmMACHINE::OnEnter(fsmENTER_LIST* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        SetGoal(FindState(list->names[i]));
}

void fsmMACHINE::OnAdd(fsmADD_STATE* add)
{
    if (!add || !add->state)
        return;
    // The state is owned from here on and the caller's pointer cleared, so a refused state is
    // freed on return.
    std::unique_ptr<fsmSTATE_BASE> state(add->state);
    add->state = nullptr;
    const int index = add->index < 0 ? StateCount() : add->index;
    // State indices are bytes on the wire and in the routes.
    if (index >= fsmMAX_STATES) {
        osLogOutput("state machine '%s': no room for state '%s' at %d", m_name.GetStr(), add->name.GetStr(), index);
        return;
    }
    // An index past the end leaves empty slots between: with 3 states, adding at 5 leaves 3 and 4
    // empty.
    if (index >= StateCount())
        m_states.resize(size_t(index) + 1);
    // The newcomer has not been entered, so it must not pass for the current state.
    if (index == m_current && m_states[size_t(index)].state)
        m_current = -1;
    m_states[size_t(index)].name = add->name;
    m_states[size_t(index)].state = std::move(state);
    fsmSTATE_BASE* added = m_states[size_t(index)].state.get();
    added->SetIndex(uint8_t(index));
    added->SetParent(this);
    if (add->name == UndefName())
        m_defaultIndex = kDefaultUnknown;
}

void fsmMACHINE::OnErase(dsSTRID* name)
{
    if (!name)
        return;
    const int index = FindState(*name);
    if (index < 0)
        return;
    // The machine must leave the state before it is destroyed below. It goes to the goal under the
    // popped one, or to the default state if there is none or it is this very state.
    if (index == m_current) {
        PopTop();
        const int goal = GetTopGoal();
        if (goal == index || goal < 0)
            GoToDefault();
        else
            GoToState(goal);
        if (m_current == index) {
            // Nowhere else to go: the machine stops.
            m_states[size_t(index)].state->Exit();
            m_current = -1;
            m_top = 0;
        }
    }
    // The slot stays, empty: later states keep their indices, which the
    // description's tables and the change records name.
    for (int k = 2; k <= 3; ++k)
        if (m_slots[k] == index)
            m_slots[k] = -1;
    m_states[size_t(index)].state.reset();
    m_states[size_t(index)].name = dsSTRID();
    if (index == m_defaultIndex)
        m_defaultIndex = kDefaultUnknown;
}

// Does nothing when the default state is already current or there is none; goals then stay too.
void fsmMACHINE::OnReset() { GoToDefault(); }

void fsmMACHINE::OnPopGoalStack()
{
    PopTop();
    UpdateTransitions();
}

void fsmMACHINE::OnStraightEvent(fsmSTRAIGHT_EVENT* event)
{
    if (!event)
        return;
    // Reaches a state whether current or not, and only its handlers: no goals are taken from the
    // event. An unknown name is ignored.
    fsmSTATE_BASE* state = event->state.IsEmpty() ? GetCurrentState() : GetState(FindState(event->state));
    if (state)
        state->RunEventHandlers(event->eventId, event->data);
}

void fsmMACHINE::OnIgnored() {}

void fsmMACHINE::OnChangeActivate(fsmCHANGE_NOTICE* notice)
{
    if (notice)
        RequestChange(notice->flag, notice->index, std::move(notice->record));
}

void fsmMACHINE::OnChangeApply(fsmSYNC_RECORD* record)
{
    if (auto* change = dynamic_cast<fsmSYNC_CHANGE_REC*>(record))
        ApplyChange(*change);
}

void fsmMACHINE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    auto* update = dynamic_cast<fsmSYNC_STATE_REC*>(record);
    if (!update || update->stateIndex < 0 || update->stateIndex >= StateCount())
        return;
    // An update belongs to one change: with state 3 and counter 5 here, a record for state 3 with
    // counter 4 is dropped as out of step.
    if (update->stateIndex != m_current || update->counter != m_counter || !update->payload)
        return;
    GetCurrentState()->RunEventHandlers(fsmGetSyncUpdateEventId(), update->payload.get());
}

bool fsmMACHINE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    // Always an answer: a reader reads one record for every state that can
    // make one, so the writer writes one (without a payload: no state).
    auto record = std::make_unique<fsmSYNC_STATE_REC>();
    record->stateCount = StateCount();
    record->counter = m_counter;
    if (fsmSTATE_BASE* state = GetCurrentState()) {
        record->payload = fsmCollectUpdate(*state);
        if (record->payload)
            record->stateIndex = m_current;
    }
    collection->record = std::move(record);
    return true;
}

bool fsmMACHINE::OnCapture(fsmSTATE_CAPTURE* capture)
{
    if (!capture)
        return false;
    capture->record = CaptureState();
    // Unlike OnCollectUpdate, this gives no answer when the current state has nothing to capture.
    return capture->record != nullptr;
}

// --- text ----------------------------------------------------------------------------------------

void fsmMACHINE::StateNames(dsSTRID& current, dsSTRID& goal) const
{
    current = GetStateName(m_current);
    if (current.IsEmpty())
        current = UnknownName();
    goal = GetStateName(GetTopGoal());
    if (goal.IsEmpty())
        goal = UnknownName();
}

dsSTRING fsmMACHINE::DebugText() const
{
    dsSTRID current, goal;
    StateNames(current, goal);
    dsSTRING text(current.GetStr());
    const int top = GetTopGoal();
    // The arrow appears only while a goal is still ahead: "A -> B" on the way, "B" on arrival.
    if (top >= 0 && top != m_current) {
        text += " -> ";
        text += goal.GetStr();
    }
    return text;
}

// --- building ----------------------------------------------------------------------------------

fsmSTATE* fsmNewMachine() { return new fsmMACHINE(); }
