/*
 * Keeps a unit's behaviours in a bounded stack, starts them, updates them each frame and retires
 * the ended ones. m_entries holds the real order, m_view is the copy most walks use until it is
 * marked stale and rebuilt, and m_finished holds closed behaviours until their end is told. A
 * major entry covers what lies below it, while background entries leave the set down to the next
 * major active. A frame runs the update, the late update and then the ticks, and settling in
 * between starts new entries and disposes of finished ones. m_steady lets a frame skip that work,
 * so code that adds work must clear it.
 */
#include "engine/ai/ai_bhv_stack.h"

#include <cstdio>
#include <cstring>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_data.h"

namespace {

bhvGAME_FACTORY gBhvGameFactory = nullptr;

bool BhvSameName(const bhvBASE* behaviour, const char* name)
{
    // A null name matches no behaviour.
    return name && std::strcmp(behaviour->GetName(), name) == 0;
}

// Calls the behaviour's hook unless its class keeps the base's empty one.
template <class... ARGS>
void Hook(bhvBASE* behaviour, uint32_t bit, void (bhvBASE::*hook)(ARGS...), ARGS... arguments)
{
    // The bit decides, not the override: a class that overrides a hook must also set its bit in
    // hooks, or the override is not reached through here.
    if (behaviour->hooks & bit)
        (behaviour->*hook)(arguments...);
}

}   // namespace

void bhvSetGameFactory(bhvGAME_FACTORY factory) { gBhvGameFactory = factory; }

bhvGAME_FACTORY bhvGetGameFactory() { return gBhvGameFactory; }

// --- the null stack ----------------------------------------------------------------------

bool base_stack::SetBHV(const char*) { return false; }

// Swaps the stack in the unit's slot for a real one. Callers must fetch the stack from the slot
// again afterwards, as their old pointer may be dead.
void base_stack::Promote(aiUNIT& unit)
{
    // The slot's reset may destroy this stack: nothing of it is read after.
    unit.GetSubsystems().best.Reset(new bhvSTACK(&unit));
}

bool base_stack::PushBHV(const char*) { return false; }

bool base_stack::HasKind(int32_t) const { return false; }

bhvBASE* base_stack::FindById(int32_t) const { return nullptr; }

bhvBASE* base_stack::FindByKind(int32_t) const { return nullptr; }

// The caller hands over ownership here as it does to the real stack, so a request that nobody will
// keep is deleted.
void base_stack::SetPendingRequest(bhvREQUEST* request) { delete request; }

bhvREQUEST* base_stack::FindPendingRequest(int32_t) const { return nullptr; }

bool base_stack::GetTargetPos(m3dV&) const { return false; }

dsSTRING base_stack::Describe(dsSTRID) const { return dsSTRING(); }

bool base_stack::CancelByNameAndAbove(const char*) { return false; }

bool base_stack::FailByNameAndAbove(const char*) { return false; }

bool base_stack::TopQuery(int32_t) { return false; }

void base_stack::NotifyLinkedFailed(int32_t, const bhvBASE&) {}

bool base_stack::SetByParams(bhvPARAMS&, const char*) { return false; }

bool base_stack::PushByParams(bhvPARAMS&, bool, const char*) { return false; }

bhvBASE* base_stack::TopMajor(const char*) const { return nullptr; }

bhvBASE* base_stack::AboveIfBackground(const bhvBASE*) const { return nullptr; }

bhvBASE* base_stack::Below(const bhvBASE*) const { return nullptr; }

bhvBASE* base_stack::CreateByName(const char*) { return nullptr; }

bool base_stack::AnyAccepts(iaOBJECT*, int32_t) { return false; }

bhvBASE* base_stack::CreateByKind(int32_t) { return nullptr; }

int32_t base_stack::KindOfType(const char*) const { return 0; }

void base_stack::FrameStep(float dt)
{
    // Updates come before ticks, so a timer that a behaviour sets during its update already loses
    // this frame's dt.
    UpdateFrame();
    TickAll(dt);
}

bool base_stack::IsBusy() const
{
    const bhvBASE* top = Top();
    return top && top->IsOpen();
}

int32_t base_stack::CurrentId() const
{
    const bhvBASE* top = Top();
    return top ? top->id : -1;
}

void base_stack::DeliverTimer(int32_t timer, int32_t owner)
{
    // The timer of a behaviour that has ended is dropped.
    if (bhvBASE* behaviour = FindById(owner); behaviour && behaviour->IsOpen())
        behaviour->NoticeTimer(timer);
}

bool base_stack::CallBhvFuncOnce(const char* prefix, const char* function)
{
    // The walk goes through the whole stack from the top, past majors too, and stops at the first
    // open behaviour that answers true.
    for (bhvBASE* behaviour = Top(); behaviour; behaviour = Below(behaviour))
        if (behaviour->IsOpen() && behaviour->CallFuncOnce(prefix, function))
            return true;
    return false;
}

// --- the stack ---------------------------------------------------------------------------

bhvSTACK::bhvSTACK(aiUNIT* owner) : base_stack(owner), m_hookCaller(bhvNO_ID) {}

// Deletes directly, without Deactivate or end processing. A behaviour must be on only one of the
// two lists, or it would be deleted twice; three entries and one finished take four off the live
// count.
bhvSTACK::~bhvSTACK()
{
    for (bhvBASE* behaviour : m_entries)
        delete behaviour;
    for (bhvBASE* behaviour : m_finished)
        delete behaviour;
    aiSYSTEM::CountLiveBehaviours(-(m_entries.Count() + m_finished.Count()));
}

// Only the pointer to the format is kept, so it must outlive the stack, as a literal does. The
// name is copied because the behaviour may be gone when InProcessText is asked, and the text is
// put together only then.
void bhvSTACK::SetInProcess(const char* format, const bhvBASE* behaviour)
{
    m_inProcessFormat = format;
    // A behaviour's name fills at most its bhvNAME_MAX + 1 bytes, terminator
    // included: the whole array is copied.
    static_assert(sizeof m_inProcessName == bhvNAME_MAX + 1);
    if (behaviour)
        std::memcpy(m_inProcessName, behaviour->GetName(), sizeof m_inProcessName);
    else
        m_inProcessName[0] = 0;
}

const char* bhvSTACK::InProcessText() const
{
    // Formats without a %s ignore the extra argument. The text lies in a member buffer and lasts
    // until the next call: "PushBHV(%s) is in process." with the name guard gives "PushBHV(guard)
    // is in process."
    std::snprintf(m_inProcessText, sizeof m_inProcessText, m_inProcessFormat, m_inProcessName);
    return m_inProcessText;
}

// Sorts out a behaviour just made by name. With done set the caller returns the answer at once:
// false for none made, and for one that closed while its parameters were applied, whether it did
// so without failing. Such a one goes on the finished list so that its end is still told. With
// done clear it is open and ready to be added.
bool bhvSTACK::Validate(bhvBASE* made, bool& done)
{
    done = true;
    if (!made)
        return false;
    if (!made->IsOpen()) {
        AddFinished(made);
        return !(made->flags & bhvFAILED);
    }
    done = false;
    return true;
}

bool bhvSTACK::SetBHV(const char* name)
{
    bool done = false;
    bhvBASE* behaviour = CreateByName(name);
    const bool answer = Validate(behaviour, done);
    if (done)
        return answer;
    // The old stack is unwound only after the new behaviour proved usable, so an unknown name
    // leaves the running behaviours untouched.
    SetInProcess("SetBHV(%s) is in process.", behaviour);
    UnwindAll();
    return Append(behaviour);
}

bool bhvSTACK::PushBHV(const char* name)
{
    bool done = false;
    bhvBASE* behaviour = CreateByName(name);
    const bool answer = Validate(behaviour, done);
    if (done)
        return answer;
    SetInProcess("PushBHV(%s) is in process.", behaviour);
    return PushWithInterruption(behaviour);
}

bool bhvSTACK::SetByParams(bhvPARAMS& params, const char* name)
{
    // Writes into the caller's block: a behaviour that replaces the stack is never a background
    // one.
    params.background = 0;
    bhvBASE* behaviour = CreateByKind(params.kind);
    if (!behaviour)
        return false;
    behaviour->SetName(name ? name : bhvNO_SCRIPT);
    behaviour->ApplyParams(params);
    SetInProcess("SetByParams(%s) is in process.", behaviour);
    // Cleared even when the new behaviour finished at once.
    UnwindAll();
    return Append(behaviour);
}

bool bhvSTACK::PushByParams(bhvPARAMS& params, bool major, const char* name)
{
    // The caller's block is changed here too: the major argument overrides whatever background
    // value it held.
    params.background = major ? 0 : 1;
    bhvBASE* behaviour = CreateByKind(params.kind);
    if (!behaviour)
        return false;
    behaviour->SetName(name ? name : bhvNO_SCRIPT);
    behaviour->ApplyParams(params);
    SetInProcess("SetByParams(%s) is in process.", behaviour);
    return PushWithInterruption(behaviour);
}

// Adds a behaviour on top of the running ones. The old top is told first that it is no longer on
// top; a major then also interrupts the top major and deactivates the active set, whereas a
// background behaviour leaves both active. This must precede Append, while the view still ends at
// the old top.
bool bhvSTACK::PushWithInterruption(bhvBASE* behaviour)
{
    if (!behaviour->IsOpen()) {
        AddFinished(behaviour);
        return !(behaviour->flags & bhvFAILED);
    }
    if (bhvBASE* top = Top())
        Hook(top, bhvHOOK_ON_LEAVE_TOP, &bhvBASE::OnLeaveTop);
    if (behaviour->IsMajor())
        if (bhvBASE* major = TopMajor(nullptr)) {
            Hook(major, bhvHOOK_ON_INTERRUPTED, &bhvBASE::OnInterrupted);
            DeactivateActiveSet();
        }
    return Append(behaviour);
}

bool bhvSTACK::Append(bhvBASE* behaviour)
{
    // Tested again because the hooks called since the first test can have closed the behaviour.
    if (!behaviour->IsOpen()) {
        AddFinished(behaviour);
        return !(behaviour->flags & bhvFAILED);
    }
    if (m_entries.Count() >= bhvSTACK_ENTRIES) {
        // Never past the ten: the new behaviour fails and ends.
        behaviour->Fail();
        AddFinished(behaviour);
        return false;
    }
    // The entry is only listed here; it gets OnStart, Activate and OnTop when StartPending or
    // PopFinished runs it.
    m_entries.Push(behaviour);
    MarkViewStale();
    return true;
}

// Goes down from the top to the first running major, that one included. Entries not yet started
// are skipped, since they were never activated: with running major A, running background B and
// unstarted major C on top, B and then A are deactivated. bhvRUNNING stays set, so StartPending
// does not start them a second time.
void bhvSTACK::DeactivateActiveSet()
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i) {
        bhvBASE* behaviour = m_view[i];
        if (!(behaviour->flags & bhvRUNNING))
            continue;
        Hook(behaviour, bhvHOOK_DEACTIVATE, &bhvBASE::Deactivate);
        if (behaviour->IsMajor())
            return;
    }
}

// Cancels the whole stack, top first. Deactivation comes before the entries are cleared, and the
// ends are told after it, so an end hook finds an empty stack. The behaviours stay on m_finished
// until Dispose retires them.
void bhvSTACK::UnwindAll()
{
    if (m_entries.IsEmpty())
        return;
    m_state |= kUnwinding;
    DeactivateActiveSet();
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i) {
        m_entries[i]->flags |= bhvCANCELLED;
        AddFinished(m_entries[i]);
    }
    m_entries.Clear();
    MarkViewStale();
    EndProcessing();
    m_state &= ~kUnwinding;
}

void bhvSTACK::RemoveFromView(bhvBASE* behaviour)
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i] == behaviour) {
            // The behaviour is about to be retired or deleted, so the view must drop its pointer
            // now rather than at the next rebuild.
            m_view.Erase(i);
            MarkViewStale();
        }
}

void bhvSTACK::AddFinished(bhvBASE* behaviour)
{
    // Listed once only, or Dispose would hand the same behaviour over twice.
    for (bhvBASE* listed : m_finished)
        if (listed == behaviour)
            return;
    m_steady = false;
    if (m_finished.Count() < bhvSTACK_FINISHED) {
        m_finished.Push(behaviour);
        return;
    }
    // No room: disposed of without end processing; its end is never told.
    RemoveFromView(behaviour);
    aiSYSTEM::CountLiveBehaviours(-1);
    if (m_owner)
        m_owner->GetRemovalRecord().listA.Push(behaviour);
    else
        delete behaviour;
}

void bhvSTACK::EndProcessing()
{
    // Index by index: an end may finish more behaviours onto the list.
    for (int32_t i = 0; i < m_finished.Count(); ++i) {
        bhvBASE* behaviour = m_finished[i];
        // Unwinding, popping and disposing all run this pass over the same list, and the flag lets
        // them skip the ends already told.
        if (behaviour->flags & bhvENDED)
            continue;
        // The qualified call reaches the base's Finish without virtual dispatch, so an overriding
        // class needs the hook bit to be called; the same holds for OnEnded below.
        if (behaviour->hooks & bhvHOOK_FINISH)
            behaviour->Finish();
        else
            behaviour->bhvBASE::Finish();
        Hook(behaviour, bhvHOOK_ON_LEAVE_TOP, &bhvBASE::OnLeaveTop);
        // Timers are dropped by id before the end is told, so none is left to fire for a behaviour
        // that is gone.
        if (m_owner)
            m_owner->RemoveTimersOf(behaviour->id);
        if (behaviour->hooks & bhvHOOK_ON_ENDED)
            behaviour->OnEnded();
        else
            behaviour->bhvBASE::Complete();
        behaviour->flags |= bhvENDED;
    }
}

void bhvSTACK::Dispose()
{
    // Ends are told first, because a hook may finish more behaviours, which the loop below must
    // retire as well.
    EndProcessing();
    // The finished behaviours are off the entries (popped, unwound or never
    // added): the view as the entries' copy names none of them.
    RebuildView();
    for (bhvBASE* behaviour : m_finished) {
        // Retired, not deleted: a caller may still hold it this frame.
        if (m_owner)
            m_owner->GetRemovalRecord().listA.Push(behaviour);
        else
            delete behaviour;
    }
    // The count has to be read before the list is cleared.
    aiSYSTEM::CountLiveBehaviours(-m_finished.Count());
    m_finished.Clear();
}

void bhvSTACK::RebuildView()
{
    // Each behaviour is appended once (a push appends a new one), so the
    // entries are distinct: the view is their copy.
    if (!m_viewStale)
        return;
    // Whole: a copy of the fixed arrays costs a few moves, where copying
    // only the held entries takes a copy and a clear of the rest.
    m_view = m_entries;
    m_viewStale = false;
}

bool bhvSTACK::IsSettled() const
{
    if (!m_finished.IsEmpty() || m_viewStale)
        return false;
    // Entries only start, so the answer below holds until they change.
    if (m_allStarted)
        return true;
    // StartPending's search: nothing waits to start above the first
    // running major.
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i) {
        const bhvBASE* entry = m_entries[i];
        if (!(entry->flags & bhvRUNNING))
            return false;
        if (entry->IsMajor())
            break;
    }
    m_allStarted = true;
    return true;
}

void bhvSTACK::SettleWork()
{
    // Nothing to dispose of, the view up to date and nothing to start: the
    // steady frame of a running behaviour skips the work below.
    if ((m_state & kSettling) || IsSettled())
        return;
    // Guards against re-entry: a hook run from here that pushes and settles comes back at once,
    // and the loop in StartPending picks up the new entry.
    m_state |= kSettling;
    if (!m_finished.IsEmpty())
        Dispose();
    StartPending();
    m_state &= ~kSettling;
}

// Runs the topmost entry not yet started above the first running major, then searches again, since
// each run can push or pop. If majors A and B are pushed before settling, B starts first and then
// hides A, which starts only when B is popped.
void bhvSTACK::StartPending()
{
    RebuildView();
    if (m_entries.IsEmpty())
        return;
    for (int32_t runs = 0; runs < bhvSTACK_START_LIMIT; ++runs) {
        bhvBASE* next = nullptr;
        for (int32_t i = m_entries.Count() - 1; i >= 0 && !next; --i) {
            bhvBASE* entry = m_entries[i];
            if (!(entry->flags & bhvRUNNING))
                next = entry;
            else if (entry->IsMajor())
                break;
        }
        if (!next)
            return;
        Run(next);
        RebuildView();
    }
    // Behaviours that end and start others in a chain: the whole stack goes.
    if (!m_entries.IsEmpty())
        UnwindAll();
}

void bhvSTACK::Run(bhvBASE* behaviour)
{
    // Closed before it ever started: marking it as running keeps StartPending from choosing it
    // again, and it is popped later without its start hooks.
    if (!behaviour->IsOpen()) {
        behaviour->flags |= bhvRUNNING;
        return;
    }
    // The start hooks come once, while OnTop comes each time the entry gets to the top. A hook can
    // close the behaviour, so each further one is called only while it is open.
    if (!(behaviour->flags & bhvRUNNING)) {
        behaviour->flags |= bhvRUNNING;
        Hook(behaviour, bhvHOOK_ON_START, &bhvBASE::OnStart);
        if (behaviour->IsOpen())
            Hook(behaviour, bhvHOOK_ACTIVATE, &bhvBASE::Activate);
    }
    if (behaviour->IsOpen())
        Hook(behaviour, bhvHOOK_ON_TOP, &bhvBASE::OnTop);
    if (!behaviour->IsOpen()) {
        // A behaviour closed by its own hooks leaves at once instead of waiting for the late
        // update.
        PopFinished(behaviour);
        AddOnEmpty();
    }
}

// Pops the given behaviour and any closed ones directly below it, and does nothing unless it is
// the last entry. The entry that comes to the top is then run, which can pop further.
void bhvSTACK::PopFinished(bhvBASE* behaviour)
{
    if (m_entries.IsEmpty() || m_entries.Last() != behaviour)
        return;
    // Popping from the top, the first major popped is the top major: the
    // top major changes exactly when a major is popped.
    bool majorPopped = false;
    do {
        bhvBASE* removed = m_entries.Last();
        m_entries.Pop();
        MarkViewStale();
        // Entries below the first popped major were already deactivated when that major was
        // pushed, so Deactivate stops with it.
        if (!majorPopped) {
            Hook(removed, bhvHOOK_DEACTIVATE, &bhvBASE::Deactivate);
            majorPopped = removed->IsMajor();
        }
        AddFinished(removed);
    } while (!m_entries.IsEmpty() && !m_entries.Last()->IsOpen());
    RebuildView();
    // The set that the popped major had covered is activated again from the bottom up. With major
    // A, background B and major C on top, popping C walks down to A and activates A, then B. On an
    // empty stack the index starts at -1 and the loop does not run.
    if (majorPopped) {
        int32_t after = m_entries.Count() - 1;
        while (after > 0 && !m_entries[after]->IsMajor())
            --after;
        for (int32_t i = after < 0 ? 0 : after; i < m_entries.Count(); ++i)
            if ((m_entries[i]->flags & bhvRUNNING) && m_entries[i]->IsOpen())
                Hook(m_entries[i], bhvHOOK_ACTIVATE, &bhvBASE::Activate);
    }
    // The popped ones are told of their end before the entry below gets OnTop, so it can rely on
    // that having happened.
    EndProcessing();
    if (!m_entries.IsEmpty())
        Run(m_entries.Last());
}

void bhvSTACK::RefillEmpty()
{
    // An owner whose task is not idle keeps an empty stack.
    if (m_owner && !aiTaskIsIdle(*m_owner))
        return;
    SetInProcess("add on empty is in process.", nullptr);
    SetDefault();
    Settle();
}

void bhvSTACK::SetDefault()
{
    const uint32_t state = m_owner ? m_owner->GetState().conditionFlags : 0;
    // Tested before aiFLAG_DEAD, so with both flags set the unit stays rather than running the
    // dead behaviour.
    if (state & aiFLAG_DEAD_ALT) {
        bhvPARAMS stay;
        stay.kind = bhvSTAY_KIND;
        SetByParams(stay, nullptr);
        return;
    }
    if (state & aiFLAG_DEAD) {
        bhvDEAD_PARAMS dead;
        SetByParams(dead, nullptr);
        return;
    }
    // The unit's "SetBHVOnEmptyStack() : bool", or its script class's own.
    if (m_owner && m_owner->CallScriptBool(aiFUNC_SET_BHV_ON_EMPTY_STACK) && !m_entries.IsEmpty())
        return;
    bhvPARAMS stay;
    stay.kind = bhvSTAY_KIND;
    SetByParams(stay, nullptr);
}

// The answer tells whether the call went through, not what the script returned; that goes into
// result, or into a scratch value when result is null. With onlyWhenPresent a missing function is
// passed over without a call.
bool bhvSTACK::CallScript(dsSTRID name, dsDATA* arguments, int count, dsDATA* result, bool onlyWhenPresent)
{
    if (!m_owner)
        return false;
    const sslOBJ_REF& script = m_owner->GetSslObj();
    if (script.IsNull() || (onlyWhenPresent && !script.HasFunc(name)))
        return false;
    dsDATA ignored;
    return script.CallFuncByName(name, arguments, count, result ? result : &ignored).IsOk();
}

// --- the frame ---------------------------------------------------------------------------

bhvBASE* bhvSTACK::OpenTop() const
{
    bhvBASE* top = Top();
    return top && top->IsOpen() ? top : nullptr;
}

// Closed behaviours are skipped, but a closed major still ends the walk, so nothing below it is
// reached.
template <class FN>
void bhvSTACK::ForActiveSet(FN fn)
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i) {
        bhvBASE* behaviour = m_view[i];
        if (behaviour->IsOpen())
            fn(behaviour);
        if (behaviour->IsMajor())
            return;
    }
}

void bhvSTACK::SetDanger(int32_t kind, float distance)
{
    m_dangerKind = kind;
    m_dangerDistance = distance;
}

bool bhvSTACK::PostPendingDanger()
{
    // Clearing m_steady sends the next Update down the long way, where the danger recorded by
    // SetDanger is looked at.
    m_dangerState = 2;
    m_steady = false;
    return true;
}

void bhvSTACK::TellPendingDanger()
{
    bhvBASE* top = OpenTop();
    // Without an open top the danger stays pending and is not lost.
    if (!top)
        return;
    // Kinds 1 and 2 reach the behaviour only on a unit with the grenade avoidance flag; without it
    // they are dropped by the reset below. Kind 3 needs no flag.
    const bool noticed = m_owner && (m_owner->GetState().flags & aiFLAG2_GRENADE_AVOIDANCE);
    if (m_dangerKind == 1 && noticed) {
        // State 3 keeps the reset below from running, so the kind and the distance stay recorded.
        if (!bhvFireHookFloat(*top, top->HookNoticeGrenade(), m_dangerDistance, false))
            m_dangerState = 3;
    } else if (m_dangerKind == 2 && noticed) {
        bhvFireHookFloat(*top, top->HookNoticeBonfire(), m_dangerDistance, false);
    } else if (m_dangerKind == 3) {
        top->OnPendingDanger();
    }
    if (m_dangerState == 2) {
        m_dangerKind = 0;
        m_dangerState = 0;
        m_dangerDistance = -1.0f;
    }
}

// The variant swaps Update for the UpdateB hook; the settling before it and the background updates
// after it are shared.
template <bool VARIANT>
[[gnu::always_inline]] inline void bhvSTACK::UpdateSteps()
{
    // Settling first lets behaviours pushed since the last frame start before the top is updated.
    if (!m_steady) {
        Settle();
        AddOnEmpty();
    }
    if (bhvBASE* top = OpenTop()) {
        if constexpr (VARIANT)
            Hook(top, bhvHOOK_UPDATE_B, &bhvBASE::UpdateB);
        else
            top->Update();
    }
    UpdateBackgrounds();
}

void bhvSTACK::UpdateBackgrounds()
{
    // Starts just below the top and goes down while the entry above is a background one. With
    // major A and backgrounds B and C on top, B and then A are updated; a major on top stops it at
    // once.
    for (int32_t i = m_view.Count() - 2; i >= 0; --i) {
        if (m_view[i + 1]->IsMajor())
            break;
        if (m_view[i]->IsOpen())
            Hook(m_view[i], bhvHOOK_UPDATE_BACKGROUND, &bhvBASE::UpdateBackground);
    }
}

template <bool VARIANT>
[[gnu::always_inline]] inline void bhvSTACK::UpdateLateSteps()
{
    // A top finished from outside (cancelled, failed by name) is popped too.
    if (bhvBASE* top = Top()) {
        if (top->IsOpen()) {
            if constexpr (VARIANT)
                Hook(top, bhvHOOK_UPDATE_C, &bhvBASE::UpdateC);
            else
                Hook(top, bhvHOOK_UPDATE_LATE, &bhvBASE::UpdateLate);
        }
        // The hook can have pushed something or popped this entry, so it is popped only if it is
        // still the last one. If it closed below a new entry, it goes when that entry is popped.
        if (!top->IsOpen() && !m_entries.IsEmpty() && m_entries.Last() == top)
            PopFinished(top);
    }
    // Behaviours pushed during this update start in the same frame.
    if (!m_steady)
        Settle();
}

void bhvSTACK::Update()
{
    // A steady stack of one entry (a walking unit's) has no settling and no
    // background entry to update: its update alone.
    if (m_steady && m_view.Count() == 1) {
        if (bhvBASE* top = m_view[0]; top->IsOpen())
            top->Update();
        // An update that changed the view (a push it settled at once) is
        // followed by the background updates the loop gives (none while
        // the view holds one entry).
        UpdateBackgrounds();
        DropLookTarget();
        return;
    }
    UpdateEvery();
}

void bhvSTACK::UpdateEvery()
{
    if (!m_steady)
        PendingDanger();
    UpdateSteps<false>();
    DropLookTarget();
}

void bhvSTACK::UpdateB() { UpdateSteps<true>(); }

[[gnu::always_inline]] inline void bhvSTACK::LateTail()
{
    // m_steady is worked out again last, after all steps that can clear it, and only then may the
    // next frame take the short way.
    if (!m_steady) {
        if (!m_requests.empty())
            CountDownRequests();
        m_steady = SteadyNow();
    }
}

void bhvSTACK::UpdateLate()
{
    UpdateLateSteps<false>();
    LateTail();
}

// Gives the same frame as Update followed by UpdateLate. A steady stack of one entry gets both
// halves through a single UpdateSteadyFrame call, whose false answer means that the late half is
// still to be done.
void bhvSTACK::UpdateFrame()
{
    if (!m_steady || m_view.Count() != 1) {
        Update();
        UpdateLate();
        return;
    }
    bhvBASE* top = m_view[0];
    // The unit's lines come while the top's own line is fetched.
    if (m_owner)
        m_owner->PrefetchFrame();
    // The late half as UpdateLate has it for this top, unless the first
    // half changed the stack: then the rest of Update's frame, and the late
    // half as it comes.
    if (!((top->hooks & bhvHOOK_STEADY_FRAME) ? top->UpdateSteadyFrame(*this)
                                              : top->bhvBASE::UpdateSteadyFrame(*this))) {
        UpdateBackgrounds();
        DropLookTarget();
        UpdateLate();
        return;
    }
    if (!top->IsOpen() && !m_entries.IsEmpty() && m_entries.Last() == top)
        PopFinished(top);
    if (!m_steady)
        Settle();
    LateTail();
}

void bhvSTACK::CountDownRequests()
{
    // A request starts at 2. Set during an update, it drops to 1 in that frame's late half and is
    // erased in the next frame's, so the whole next update can still find it. The walk runs
    // backward so that an erase does not shift the ones still to visit.
    for (size_t i = m_requests.size(); i-- > 0;)
        if (--m_requests[i]->countdown < 1)
            m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(i));
}

void bhvSTACK::UpdateC() { UpdateLateSteps<true>(); }

void bhvSTACK::TickAll(float dt)
{
    // One entry (a unit's usual stack): its tick alone, with no loop round it.
    if (m_view.Count() == 1) {
        Hook(m_view[0], bhvHOOK_TICK, &bhvBASE::Tick, dt);
        return;
    }
    TickEach(dt);
}

void bhvSTACK::TickEach(float dt)
{
    // Ticks reach all entries of the view, closed ones and those covered by a major too, so their
    // timers go on running.
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        Hook(m_view[i], bhvHOOK_TICK, &bhvBASE::Tick, dt);
}

// --- searches ----------------------------------------------------------------------------

bool bhvSTACK::HasKind(int32_t kind) const
{
    // A behaviour pushed on an empty stack is in m_entries before the view is rebuilt, so an empty
    // view falls back to the entries.
    if (!m_view.IsEmpty())
        return FindByKind(kind) != nullptr;
    for (const bhvBASE* behaviour : m_entries)
        if (behaviour->IsKind(kind))
            return true;
    return false;
}

bhvBASE* bhvSTACK::FindById(int32_t id) const
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->id == id)
            return m_view[i];
    // Finds a behaviour appended since the view was last built.
    for (bhvBASE* behaviour : m_entries)
        if (behaviour->id == id)
            return behaviour;
    return nullptr;
}

// Reads the view alone, so a behaviour just pushed is not found until the view is rebuilt.
bhvBASE* bhvSTACK::FindByKind(int32_t kind) const
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsKind(kind))
            return m_view[i];
    return nullptr;
}

// A null name takes the topmost major whatever its name.
bhvBASE* bhvSTACK::TopMajor(const char* name) const
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsMajor() && (!name || BhvSameName(m_view[i], name)))
            return m_view[i];
    return nullptr;
}

// Gives null for the top entry, for a behaviour not in the view and when the next one up is a
// major, so loops that climb with it end at the first major.
bhvBASE* bhvSTACK::AboveIfBackground(const bhvBASE* behaviour) const
{
    for (int32_t i = 0; i + 1 < m_view.Count(); ++i)
        if (m_view[i] == behaviour)
            return m_view[i + 1]->IsMajor() ? nullptr : m_view[i + 1];
    return nullptr;
}

bhvBASE* bhvSTACK::Below(const bhvBASE* behaviour) const
{
    for (int32_t i = 1; i < m_view.Count(); ++i)
        if (m_view[i] == behaviour)
            return m_view[i - 1];
    return nullptr;
}

void bhvSTACK::ClearHookCaller() { m_hookCaller = bhvNO_ID; }

// --- cancel and fail ---------------------------------------------------------------------

void bhvSTACK::CancelByKind(int32_t kind)
{
    // The first pass also finishes the background behaviours stacked on a match; the second
    // catches entries the view does not hold yet and skips those the first has closed. Nothing is
    // popped here: closed entries leave when they are the top.
    for (int32_t i = m_view.Count() - 1; i >= 0; --i) {
        bhvBASE* behaviour = m_view[i];
        if (!behaviour->IsOpen() || !behaviour->IsKind(kind))
            continue;
        for (bhvBASE* above = AboveIfBackground(behaviour); above; above = AboveIfBackground(above))
            above->Finish();
        behaviour->Finish();
        behaviour->flags |= bhvCANCELLED;
    }
    for (bhvBASE* behaviour : m_entries)
        if (behaviour->IsOpen() && behaviour->IsKind(kind)) {
            behaviour->Finish();
            behaviour->flags |= bhvCANCELLED;
        }
}

void bhvSTACK::FailByKind(int32_t kind)
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i) {
        bhvBASE* behaviour = m_view[i];
        if (!behaviour->IsOpen() || !behaviour->IsKind(kind))
            continue;
        // Only the match itself fails; the background behaviours above it finish normally.
        for (bhvBASE* above = AboveIfBackground(behaviour); above; above = AboveIfBackground(above))
            above->Finish();
        behaviour->Fail();
    }
    for (bhvBASE* behaviour : m_entries)
        if (behaviour->IsOpen() && behaviour->IsKind(kind))
            behaviour->Fail();
}

bool bhvSTACK::CancelByNameAndAbove(const char* name)
{
    // The search starts at the bottom, so the lowest entry of that name decides: with patrol,
    // attack and patrol on the stack, the name patrol finishes all three, majors included.
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (BhvSameName(m_entries[i], name)) {
            for (int32_t j = i; j < m_entries.Count(); ++j)
                m_entries[j]->Finish();
            return true;
        }
    return false;
}

bool bhvSTACK::FailByNameAndAbove(const char* name)
{
    // Takes the lowest match as well, but the entries above it fail along with it.
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (BhvSameName(m_entries[i], name)) {
            for (int32_t j = i; j < m_entries.Count(); ++j)
                m_entries[j]->Fail();
            return true;
        }
    return false;
}

void bhvSTACK::CancelMovement()
{
    static const int32_t kMoving[] = {bhvMAJOR_PATH_KIND, bhvDRO_MAJOR_PATH, bhvPATH_KIND, bhvHO_KIND,
                                      bhvHO_PATH_KIND,    bhvZERO_PATH,      bhvZERO_HO,   bhvTEACH_HO};
    static const int32_t kSmart[] = {bhvSMART_KIND, bhvMAJOR_SMART, bhvTURRET_KIND};
    if (m_owner)
        m_owner->GetState().stateWord |= aiSTATE_CANCEL_MOVEMENT;
    for (int32_t kind : kMoving)
        CancelByKind(kind);
    // A body told to keep its smart object keeps the behaviours that use one.
    static const dsSTRID keep("keep_bhv_smart");
    const aiBODY* body = m_owner ? m_owner->GetBody() : nullptr;
    // Without a body nothing can ask to keep them, so the smart kinds are cancelled too.
    if (!body || !body->HasStateFlag(keep))
        for (int32_t kind : kSmart)
            CancelByKind(kind);
    // Pending requests go as well, so that none of them sets off the cancelled movement again.
    m_requests.clear();
}

void bhvSTACK::ForcedClear()
{
    SetInProcess("ForcedClear() is in process.", nullptr);
    // Nothing is pushed in exchange; the settling only retires what was unwound, and an empty
    // stack is refilled in a later update.
    UnwindAll();
    Settle();
}

void bhvSTACK::Reset()
{
    UnwindAll();
    if (m_owner) {
        // A dead unit, or the quiet start state, misses only the init event; the create function
        // is called either way.
        if (!m_owner->IsDead() && !apTestState(APP_QUIET_UNIT_START))
            m_owner->RaiseEvent(aiEVENT_ON_INIT, 0, nullptr);
        m_owner->CallScriptFunc(aiFUNC_ON_CREATE, nullptr, 0, nullptr);
    }
    // The default comes last, so that a behaviour set by the event or the script is already in
    // place.
    AddOnEmpty();
}

// --- requests and forwarders -------------------------------------------------------------

void bhvSTACK::SetPendingRequest(bhvREQUEST* request)
{
    if (!request)
        return;
    // The stack owns the request from here on. One request per type is kept and the newer replaces
    // the older, which is destroyed by the erase, so the caller must pass a new object and not one
    // already listed.
    request->countdown = 2;
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i]->type == request->type) {
            m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    m_requests.emplace_back(request);
    m_steady = false;
}

bhvREQUEST* bhvSTACK::FindPendingRequest(int32_t type) const
{
    // The pointer remains the stack's and dies when the request runs out, is replaced or is
    // dropped by CancelMovement.
    for (const auto& request : m_requests)
        if (request->type == type)
            return request.get();
    return nullptr;
}

void bhvSTACK::AllSignalI(int32_t value)
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsOpen())
            m_view[i]->AllSignalI(value);
}

bool bhvSTACK::GetTargetPos(m3dV& out) const
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsOpen() && m_view[i]->GetTargetPos(out))
            return true;
    // A false answer still fills out with the unit's own position when there is an owner.
    if (m_owner)
        out = m_owner->GetPosition();
    return false;
}

dsSTRING bhvSTACK::Describe(dsSTRID name) const
{
    dsSTRING text;
    if (name == dsSTRID("BHV_STACK_TOP")) {
        if (const bhvBASE* top = Top())
            top->DumpLine(text);
    } else if (name == dsSTRID("BHV_STACK_FULL")) {
        // Listed from the bottom up, with a separator after the last line too.
        for (const bhvBASE* behaviour : m_view) {
            dsSTRING line;
            behaviour->DumpLine(line);
            text.Append(line);
            text.Append(", ");
        }
    }
    return text;
}

bool bhvSTACK::AnyQuery()
{
    if (!m_view.IsEmpty()) {
        // The answer tells whether an open entry was asked, not what it replied.
        bool any = false;
        for (int32_t i = m_view.Count() - 1; i >= 0; --i)
            if (m_view[i]->IsOpen()) {
                m_view[i]->AnyQuery();
                any = true;
            }
        return any;
    }
    bool answer = false;
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        answer = m_entries[i]->IsOpen() ? m_entries[i]->AnyQuery() : true;
    return answer;
}

bool bhvSTACK::AnyAccepts(iaOBJECT* target, int32_t event)
{
    bool any = false;
    // All open entries are asked, even after one has accepted, so each gets to see the event.
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsOpen() && m_view[i]->Accepts(target, event))
            any = true;
    return any;
}

bool bhvSTACK::HandleNamedEvent(const char* text)
{
    if (!text)
        return false;
    // Stops at the first behaviour from the top that handles the text; those below do not hear of
    // it.
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsOpen() && m_view[i]->HandleNamedEvent(text))
            return true;
    return false;
}

void bhvSTACK::NotifyLinkedFailed(int32_t id, const bhvBASE& failed)
{
    for (int32_t i = m_view.Count() - 1; i >= 0; --i)
        if (m_view[i]->IsOpen() && m_view[i]->id == id) {
            m_view[i]->OnLinkedFailed(failed.id, failed.kind);
            return;
        }
}

void bhvSTACK::NoticeWounded(float amount)
{
    // Told to the active set, so behaviours covered by a major learn nothing of the wound.
    ForActiveSet([amount](bhvBASE* b) { b->NoticeWounded(amount); });
}

void bhvSTACK::ActiveSignal()
{
    ForActiveSet([](bhvBASE* b) { b->ActiveSignal(); });
}

void bhvSTACK::ActiveSignalB()
{
    ForActiveSet([](bhvBASE* b) { b->ActiveSignalB(); });
}

void bhvSTACK::ActiveSignalC()
{
    ForActiveSet([](bhvBASE* b) { b->ActiveSignalC(); });
}

void bhvSTACK::TopSignalF(float time)
{
    // A closed top swallows the signal: it is not passed on to the entry below.
    if (bhvBASE* top = OpenTop())
        top->TopSignalF(time);
}

void bhvSTACK::TopSignal()
{
    if (bhvBASE* top = OpenTop())
        top->TopSignal();
}

void bhvSTACK::TopSignalB()
{
    if (bhvBASE* top = OpenTop())
        top->TopSignalB();
}

void bhvSTACK::NoticeStuck()
{
    if (bhvBASE* top = OpenTop())
        top->NoticeStuck();
}

void bhvSTACK::NoticeGravityChanged()
{
    // By id, last entry first: a hook that pushes or ends behaviours changes
    // the entries under the walk.
    dsVECTOR<int32_t> ids;
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        if (m_entries[i]->IsOpen())
            ids.Push(m_entries[i]->id);
    for (int32_t id : ids)
        if (bhvBASE* behaviour = FindById(id); behaviour && behaviour->IsOpen())
            behaviour->OnGravityChanged();
}

bool bhvSTACK::TopQuery(int32_t value)
{
    bhvBASE* top = OpenTop();
    return top && top->TopQuery(value);
}

void bhvSTACK::NoticeGoalBlocked(float amount)
{
    if (bhvBASE* top = OpenTop())
        top->NoticeGoalBlocked(amount);
}

void bhvSTACK::TopSignalI(int32_t value)
{
    if (bhvBASE* top = OpenTop())
        top->TopSignalI(value);
}

void bhvSTACK::TopSignalJ(int32_t value)
{
    if (bhvBASE* top = OpenTop())
        top->TopSignalJ(value);
}

void bhvSTACK::TopSignalK(int32_t value)
{
    if (bhvBASE* top = OpenTop())
        top->TopSignalK(value);
}

void bhvSTACK::TopSignalC()
{
    if (bhvBASE* top = OpenTop())
        top->TopSignalC();
}

// --- creation ----------------------------------------------------------------------------

bhvBASE* bhvSTACK::CreateByKind(int32_t kind)
{
    // The game's factory is asked first and wins; only when it makes nothing does the AI system,
    // or the built-in creation where there is no system, get the request.
    bhvBASE* behaviour = gBhvGameFactory ? gBhvGameFactory(kind, m_owner) : nullptr;
    // A game class made for another kind keeps the kind the factory gave it.
    bool ownKind = behaviour && behaviour->kind != bhvERR_SIMPLE;
    if (!behaviour) {
        // The AI manager's factory may make another kind for the request.
        int32_t made = kind;
        aiSYSTEM* system = aiGetSystem();
        behaviour = system ? system->CreateBehaviour(made, m_owner) : bhvCreateBuiltIn(made, m_owner);
        // The system's factory takes the kind by reference; if it changed it, the behaviour
        // carries the changed kind and not the requested one.
        if (behaviour && made != kind) {
            behaviour->kind = made;
            ownKind = true;
        }
    }
    if (!behaviour)
        return nullptr;
    if (!ownKind)
        behaviour->kind = kind;
    behaviour->SetStack(this);
    // Dispose, the overflow in AddFinished and the destructor take this count back, so a behaviour
    // made here must end up on m_entries or m_finished.
    aiSYSTEM::CountLiveBehaviours(1);
    if (behaviour->hooks & bhvHOOK_DESC_TYPE)
        if (BRAND_ENTRY* type = FindDescriptorType(behaviour->DescTypeName()))
            behaviour->SetDescType(type->prototype.Get());
    behaviour->id = aiSYSTEM::NextBehaviourId();
    return behaviour;
}

bhvBASE* bhvSTACK::CreateByName(const char* name)
{
    psSECTION section;
    if (!name || !bhvResolveDescriptor(name, m_descriptors, section))
        return nullptr;
    // A section without a type reads as NONE; a word that gives a negative kind makes no
    // behaviour.
    const dsSTRING word = section.GetStringDef("type", dsSTRING("NONE"));
    const int32_t kind = bhvKindOfType(word.CStr());
    bhvBASE* behaviour = kind < 0 ? nullptr : CreateByKind(kind);
    if (!behaviour)
        return nullptr;
    // The defaults come first and the descriptor's keys overwrite them. The block can be a static
    // one shared by the class, as bhvROAM's is, so it is applied before anything else can be
    // created.
    bhvPARAMS& params = behaviour->GetDefaultParams();
    params.ReadFromDesc(section, m_owner);
    behaviour->SetName(name);
    behaviour->ApplyParams(params);
    return behaviour;
}

int32_t bhvSTACK::KindOfType(const char* word) const { return bhvKindOfType(word); }
