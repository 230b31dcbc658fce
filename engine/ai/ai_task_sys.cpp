/*
 * Works off a unit's queue of script calls and waits, and keeps the AI system's sorted set of task
 * flags. Update walks the queue from the front, removes finished tasks and runs the others until
 * one blocks, refuses to run, or a script locks or clears the system. A call task raises bits in
 * the unit's aim word around its script call; behaviours made meanwhile report their ids through
 * aiTaskOnLink, and the task then waits for those ids. Their ends come back through aiTaskOnEnd,
 * which finishes the task or sends it into a timed retry, and whose answer decides whether the
 * unit's script hears the end. Cleared tasks go to a disposal list first, because one of them may
 * still be on the call stack.
 */
#include "engine/ai/ai_task_sys.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_hooks.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_system.h"

namespace {

// A timer below this counts as run out. aiTASK_WAIT_TIME::IsDone in the header writes the same
// 1e-6 as a literal, so the two must change together.
constexpr float kTaskSysRunOut = 1e-6f;

// The smart object of the name ("object", or "object:entry" as the use
// commands take it: the object part) exists (an instance of the level
// whose entity has a smart-object property) and the unit reaches one of
// its entries by the walk the major smart behaviour would take there.
bool aiCanReachSmartObject(aiUNIT& unit, const char* name)
{
    const aiSYSTEM* system = aiGetSystem();
    const aiSMART_NAME parts = aiSplitSmartName(name);
    // An empty object part is never looked up; it takes the same null path as a missing system.
    const dsSHARED_PTR<smtOBJ> smt =
        smtFromActor(system && !parts.object.IsEmpty() ? system->FindSmartObject(parts.object.CStr()) : nullptr);
    const auto canReach = bhvGetFamilyHooks().canReachSmartObject;
    // Without the hook the answer is false, so a precondition built on it never lets the forced
    // retry through.
    return smt && smt->IsValid() && canReach && canReach(unit, *smt);
}

// These are the task's own parameters, with the object and function already taken off, so index 0
// is the smart object's name.
bool UsableObject(aiUNIT& unit, const dsVECTOR<dsDATA>& arguments)
{
    dsSTRING name;
    if (arguments.IsEmpty() || !arguments[0].GetString(name, dsCONV_EXPLICIT) || name.IsEmpty())
        return false;
    return aiCanReachSmartObject(unit, name.CStr());
}

// The behaviour commands whose calls the task follows.
struct COMMAND {
    const char* function;
    aiTASK_PRECONDITION precondition;
};
// A null precondition lets a forced retry go ahead at once; only the two smart-object commands are
// tested first.
const COMMAND kCommands[] = {
    {"MoveToPoint", nullptr},
    {"MoveToHO", nullptr},
    {"MoveToNavSys", nullptr},
    {"UseSmartObject", &UsableObject},
    {"UseSmartObjectInstant", &UsableObject},
    {"UseTurret", nullptr},
};
// The command's behaviour name among its own arguments.
constexpr int32_t kCommandNameIndex = 1;

// Matches the exact text of the function name, whatever object the call goes to: another object's
// "MoveToPoint" is followed and retried as well.
const COMMAND* FindCommand(dsSTRID function)
{
    for (const COMMAND& command : kCommands)
        if (std::strcmp(command.function, function.GetStr()) == 0)
            return &command;
    return nullptr;
}

// An empty value and a typed null both count as "not given"; the empty test comes first because
// GetType's result is followed.
bool IsNullValue(const dsDATA& value) { return value.IsEmpty() || value.GetType()->GetTypeId() == dsTYPE_ID_NULL; }

bool IsObjectValue(const dsDATA& value)
{
    return !value.IsEmpty() && value.GetType()->GetTypeId() == dsTYPE_ID_SSL_OBJECT;
}

bool IsStringValue(const dsDATA& value)
{
    if (value.IsEmpty())
        return false;
    const int id = value.GetType()->GetTypeId();
    return id == dsTYPE_ID_STRING || id == dsTYPE_ID_STRID;
}

bool IsDormant(const aiUNIT& unit) { return (unit.GetState().flags & aiFLAG2_NOT_STARTED) != 0; }

}   // namespace

// --- tasks ---------------------------------------------------------------------------------

bool aiTASK::OnSuccess(aiUNIT&, int32_t, const char*, bool& handled)
{
    // False lets the walk go on to the next task. The flag is read only after a true answer, so a
    // task that does not care about an end leaves the script's hearing of it unchanged.
    handled = true;
    return false;
}

bool aiTASK::OnFailure(aiUNIT&, int32_t, const char*, bool& handled)
{
    handled = true;
    return false;
}

bool aiTASK::OnTerminate(aiUNIT&, int32_t, const char*, bool& handled)
{
    handled = true;
    return false;
}

// Compares the name, not the id, and answers false even on a match, so one end can finish several
// waits for the same name. Reports also reach waits that still stand behind a blocker; an end
// before the wait was queued does not count.
bool aiTASK_WAIT_BHV::Ended(const char* name, bool& handled)
{
    handled = true;
    if (name && m_name == name)
        m_done = true;
    return false;
}

bool aiTASK_WAIT_BHV::OnSuccess(aiUNIT&, int32_t, const char* name, bool& handled) { return Ended(name, handled); }
bool aiTASK_WAIT_BHV::OnFailure(aiUNIT&, int32_t, const char* name, bool& handled) { return Ended(name, handled); }
bool aiTASK_WAIT_BHV::OnTerminate(aiUNIT&, int32_t, const char* name, bool& handled) { return Ended(name, handled); }

void aiTASK_WAIT_BHV::Params(dsSTRING& out) const { out += dsStrFormat("'%s'", m_name.CStr()); }

// Stops at 0: with 0.05 left and a step of 0.1 the time becomes 0, not -0.05.
void aiTASK_WAIT_TIME::Tick(float dt) { m_time = std::max(0.0f, m_time - dt); }

void aiTASK_WAIT_TIME::Params(dsSTRING& out) const { out += dsStrFormat("%.1f", static_cast<double>(m_time)); }

bool aiTASK_WAIT_FLAG::IsDone() const
{
    // Asked afresh each time and not remembered: a flag set and cleared again between two queue
    // walks goes unnoticed.
    const aiSYSTEM* system = aiGetSystem();
    return system && system->IsFlag(m_flag);
}

void aiTASK_WAIT_FLAG::Params(dsSTRING& out) const { out += dsStrFormat("'%s'", m_flag.GetStr()); }

// --- the call task -------------------------------------------------------------------------

aiTASK_DO::aiTASK_DO(int32_t afCount, float afDelay, bool forceAF)
{
    // Set in the body because these members belong to the base class. They are copies, so later
    // changes to the system's settings do not touch a queued task.
    m_afLeft = afCount;
    m_afDelay = afDelay;
    m_forceAF = forceAF;
}

void aiTASK_DO::SetTarget(const sslOBJ_REF& object, const char* objectName, dsSTRID function)
{
    m_call = object;
    m_objectName = dsSTRING(objectName ? objectName : "");
    m_function = function;
    m_needsResolve = false;
}

// Drops any bound object and leaves the search to Run, so the named object need not exist yet when
// the task is queued.
void aiTASK_DO::SetNamedTarget(const char* objectName, dsSTRID function)
{
    m_call.Release();
    m_objectName = dsSTRING(objectName ? objectName : "");
    m_function = function;
    m_needsResolve = true;
}

// With report on, a call answering the bool false is retried; with follow on, the task waits for
// the behaviours the call started. With both off the function is called once.
void aiTASK_DO::SetCommandTraits(bool report, bool follow, aiTASK_PRECONDITION precondition)
{
    m_report = report;
    m_follow = follow;
    m_precondition = precondition;
}

bool aiTASK_DO::Run(aiUNIT& unit, aiTASK_SYSTEM& system)
{
    if (m_needsResolve) {
        const sslSystem* scripts = sslGetSystem();
        const sslOBJ_REF object = scripts ? scripts->FindObject(m_objectName) : sslOBJ_REF();
        // As long as no object of the name is found, false stops the queue here, and the same task
        // tries again on the next walk. Once found, the object is kept for the retries too.
        if (object.IsNull())
            return false;
        m_call = object;
        m_needsResolve = false;
    }
    switch (m_state) {
    case READY:
    case READY_AF: PerformCall(unit, system); return true;
    case WAIT_AF:
        // Only the state changes on this walk; the call itself follows on a later one. The new
        // token lets IsIdle report the coming call as work once.
        if (m_afTimer < kTaskSysRunOut) {
            m_state = READY_AF;
            m_startToken = 1;
        }
        return true;
    default: return true;
    }
}

void aiTASK_DO::PerformCall(aiUNIT& unit, aiTASK_SYSTEM& system)
{
    // A forced retry is one made after the count has run out. This is worked out before the count
    // goes down below, so the call that uses the last retry is still an ordinary one.
    const bool retryGate = m_forceAF && m_state == READY_AF && m_afLeft <= 0;
    const bool mayRetry = (m_forceAF || m_afLeft >= 1) && (m_report || m_follow);
    const bool linking = mayRetry && m_follow;
    // The smart object is not reachable now, so no call is made and a whole new delay begins.
    if (retryGate && m_precondition && !m_precondition(unit, m_arguments)) {
        EnterWaitAF(unit);
        return;
    }
    uint32_t& aimWord = unit.GetState().aimWord;
    aimWord = (aimWord & ~aiTASK_CALL_BITS) | (linking ? aiTASK_CALL_LINKING : 0u) |
              (retryGate ? aiTASK_CALL_FORCED_RETRY : 0u);
    // Ids left from an earlier call must not count as this call's; a forced retry, for one,
    // returns below without emptying the list.
    system.GetCollectedIds().Clear();
    // The called script may clear the system: this task then lives on in
    // its disposal list until the walk ends.
    dsDATA result;
    const sslOBJ_REF target = m_call;
    const bool called =
        !target.IsNull() && target.CallFuncByName(m_function, m_arguments.Data(), m_arguments.Count(), &result).IsOk();
    // The bits go down right after the call, whatever its outcome, so behaviours made later by
    // others are not taken for this task's.
    unit.GetState().aimWord &= ~aiTASK_CALL_BITS;
    // A failed call, a plain function and a forced retry all end here. What a forced retry started
    // is not followed, so the script hears how it ends.
    if (!called || !mayRetry || retryGate) {
        m_state = DONE;
        return;
    }
    // The first call runs from READY and costs nothing; each call from READY_AF takes one.
    // Starting with 30, the count is still 30 after the first call and 29 after the second.
    if (m_state == READY_AF && m_afLeft > 0)
        --m_afLeft;
    if (linking) {
        // Inserts in order and without duplicates, as the binary searches need: {4, 9} with the
        // ids 7 and 4 becomes {4, 7, 9}. Ids still open from an earlier attempt stay in the set.
        for (int32_t id : system.GetCollectedIds()) {
            int32_t* at = std::lower_bound(m_waitSet.begin(), m_waitSet.end(), id);
            if (at == m_waitSet.end() || *at != id)
                m_waitSet.Insert(static_cast<int32_t>(at - m_waitSet.begin()), id);
        }
        system.GetCollectedIds().Clear();
    }
    // Starts as true, so only a real bool false means a refusal; an empty answer or one of another
    // type counts as started.
    bool started = true;
    if (m_report && !result.IsEmpty() && result.GetType()->GetTypeId() == dsTYPE_ID_BOOL &&
        result.GetBool(started, dsCONV_EXPLICIT) && !started) {
        EnterWaitAF(unit);
        return;
    }
    // A command that started no behaviour leaves nothing to wait for and is done at once.
    m_state = m_follow && !m_waitSet.IsEmpty() ? WAIT_REPLY : DONE;
}

void aiTASK_DO::EnterWaitAF(aiUNIT& unit)
{
    // A second failure during the wait does not restart the timer.
    if (m_state == WAIT_AF)
        return;
    // The state must change before SetByParams below: that call can end other behaviours, whose
    // failure reports come back to this task and then find it already waiting.
    m_state = WAIT_AF;
    m_afTimer = m_afDelay;
    // The unit stands while it waits.
    if (const dsSHARED_PTR<base_stack> stack = unit.GetSubsystems().best) {
        bhvPARAMS wait;
        wait.kind = bhvSNS_KIND;
        stack->SetByParams(wait, aiTASK_SYSTEM::kWaitAFName);
    }
}

void aiTASK_DO::Tick(float dt) { m_afTimer = std::max(0.0f, m_afTimer - dt); }

// Follows chains: with 5 in the set, a link from 5 to 8 adds 8, and a later link from 8 to 11 adds
// 11. Links to ids outside the set are ignored.
void aiTASK_DO::OnLink(int32_t target, int32_t id)
{
    if (!std::binary_search(m_waitSet.begin(), m_waitSet.end(), target))
        return;
    int32_t* at = std::lower_bound(m_waitSet.begin(), m_waitSet.end(), id);
    if (at == m_waitSet.end() || *at != id)
        m_waitSet.Insert(static_cast<int32_t>(at - m_waitSet.begin()), id);
}

// Removes the id as it answers, so a second report for the same id finds nothing.
bool aiTASK_DO::TakeWaited(int32_t id)
{
    int32_t* at = std::lower_bound(m_waitSet.begin(), m_waitSet.end(), id);
    if (at == m_waitSet.end() || *at != id)
        return false;
    m_waitSet.Erase(static_cast<int32_t>(at - m_waitSet.begin()));
    return true;
}

bool aiTASK_DO::OnSuccess(aiUNIT&, int32_t id, const char*, bool& handled)
{
    handled = true;
    // TakeWaited must run before the emptiness test because it removes the id. The task is done
    // only when the last followed behaviour has ended.
    if (m_state == WAIT_REPLY && TakeWaited(id) && m_waitSet.IsEmpty())
        m_state = DONE;
    return false;
}

bool aiTASK_DO::OnTerminate(aiUNIT& unit, int32_t id, const char* name, bool& handled)
{
    // A behaviour that was cut off counts like one that succeeded; only a failure leads to a
    // retry.
    return OnSuccess(unit, id, name, handled);
}

bool aiTASK_DO::OnFailure(aiUNIT& unit, int32_t id, const char*, bool& handled)
{
    handled = true;
    // WAIT_AF counts too: when two followed behaviours fail in turn, the second is also kept from
    // the script, though the delay keeps running. Ids not yet reported stay in the set.
    if ((m_state == WAIT_REPLY || m_state == WAIT_AF) && TakeWaited(id)) {
        // The retry keeps the failure from the unit's script.
        handled = false;
        EnterWaitAF(unit);
        return true;
    }
    return false;
}

bool aiTASK_DO::IsWaitingFor(int32_t id) const
{
    return m_state == WAIT_REPLY && std::binary_search(m_waitSet.begin(), m_waitSet.end(), id);
}

// Uses up the token, so of several questions about the same pending call only the first gets true;
// Run gives a new one when the retry delay is over.
bool aiTASK_DO::TakeStart()
{
    if ((m_state == READY || m_state == READY_AF) && m_startToken > 0) {
        --m_startToken;
        return true;
    }
    return false;
}

// The object name is empty unless the target was given by name, so a call on the unit itself reads
// "$.MoveToPoint".
void aiTASK_DO::Params(dsSTRING& out) const { out += dsStrFormat("$%s.%s", m_objectName.CStr(), m_function.GetStr()); }

void aiTASK_DO::State(dsSTRING& out) const
{
    switch (m_state) {
    case READY: out += "Ready"; break;
    case WAIT_REPLY: out += "Wait Reply"; break;
    case WAIT_AF: out += dsStrFormat("Wait AF(%.1f)", static_cast<double>(m_afTimer)); break;
    case READY_AF: out += "Ready AF"; break;
    default: out += "Done"; break;
    }
}

// For a function "Open" of an object named "door" this appends "Do $door.Open".
void aiTASK_DO::Describe(dsSTRING& out) const
{
    Name(out);
    out += " ";
    Params(out);
}

// --- the system ----------------------------------------------------------------------------

aiTASK_SYSTEM::~aiTASK_SYSTEM()
{
    // Both lists own their tasks, and Clear moves a task from one to the other, so none is deleted
    // twice.
    for (aiTASK* task : m_tasks)
        delete task;
    DisposeAll();
}

void aiTASK_SYSTEM::DisposeAll()
{
    // Empties the member list before the first delete, so it never holds pointers to destroyed
    // tasks.
    const dsVECTOR<aiTASK*> disposed = m_disposed;
    m_disposed.Clear();
    for (aiTASK* task : disposed)
        delete task;
}

bool aiTASK_SYSTEM::IsHeld() const
{
    const aiUNIT& unit = *GetUnit();
    return unit.IsDead() || m_lockCount > 0 || IsDormant(unit);
}

void aiTASK_SYSTEM::Update()
{
    // Tasks cleared since the last walk go first: a clear outside the walk
    // (while locked, say) must not end the next walk early.
    DisposeAll();
    if (IsHeld())
        return;
    aiUNIT& unit = *GetUnit();
    for (int32_t i = 0; i < m_tasks.Count();) {
        aiTASK* task = m_tasks[i];
        // The index stays put after the removal, since the next task has moved into this place.
        if (task->IsDone()) {
            m_tasks.Erase(i);
            delete task;
            continue;
        }
        if (!task->Run(unit, *this))
            break;
        // Only waits block; a call that still awaits its reply lets the tasks behind it run in the
        // same walk. A filled disposal list means the script just run cleared the queue, so the
        // index no longer fits; tasks queued since then start on the next walk.
        if (task->IsBlocker() || m_lockCount > 0 || !m_disposed.IsEmpty())
            break;
        ++i;
    }
    DisposeAll();
}

void aiTASK_SYSTEM::Tick(float dt)
{
    for (aiTASK* task : m_tasks) {
        if (task->IsDone())
            continue;
        task->Tick(dt);
        // Time runs only up to the first blocker, so waits of 2 and 3 in a row take about 5
        // together, not 3.
        if (task->IsBlocker())
            break;
    }
}

bool aiTASK_SYSTEM::AddDo(bool wait, int32_t mode, int32_t count, dsDATA* arguments)
{
    if (m_kind == aiKIND_NULL || count <= 0 || !arguments)
        return false;
    // Mode 1 is split here: an object in front keeps 1, anything else becomes 0, a call on the
    // unit's own script object. Mode 2 stays a call by object name.
    const bool objectFirst = mode != 2 && IsObjectValue(arguments[0]);
    if (mode != 2)
        mode = objectFirst ? 1 : 0;
    // How many arguments stand before the parameters: one for the function alone, two for an
    // object and a function. The function is the last of them.
    const int32_t leading = mode == 0 ? 1 : 2;
    if (count < leading)
        return false;
    dsSTRING functionText;
    if (!arguments[leading - 1].GetString(functionText, dsCONV_EXPLICIT) || functionText.IsEmpty())
        return false;
    const dsSTRID function(functionText);
    // Not owned by the queue until the push below, so each refusal in between has to delete it.
    auto* task = new aiTASK_DO(m_afCount, m_afDelay, m_forceAF);
    if (mode == 0) {
        const sslOBJ_REF& own = GetUnit()->GetSslObj();
        // The unit's own function is checked now; for a given object only null and dead are
        // refused here, and a call that fails later simply ends the task.
        if (own.IsNull() || !own.HasFunc(function)) {
            delete task;
            return false;
        }
        task->SetTarget(own, "", function);
    } else if (mode == 1) {
        const sslOBJ_REF object = dsDataToSslRef(arguments[0]);
        if (object.IsNull() || object.IsDead()) {
            delete task;
            return false;
        }
        task->SetTarget(object, "", function);
    } else {
        dsSTRING objectName;
        if (!arguments[0].GetString(objectName, dsCONV_EXPLICIT)) {
            delete task;
            return false;
        }
        task->SetNamedTarget(objectName.CStr(), function);
    }
    dsSTRING behaviour;
    if (const COMMAND* command = FindCommand(function)) {
        task->SetCommandTraits(true, true, command->precondition);
        // In "tDo" with "MoveToPoint", a point and a name, one argument leads, so the name is at 1
        // + 1 = 2.
        const int32_t at = leading + kCommandNameIndex;
        if (at < count) {
            // A reference, so a generated name lands in the argument array and the loop below
            // copies it into the task. This must happen before the trailing nulls are cut, or the
            // slot could be dropped.
            dsDATA& name = arguments[at];
            if (!IsNullValue(name) && IsStringValue(name) && name.GetString(behaviour, dsCONV_EXPLICIT) &&
                !behaviour.IsEmpty()) {
                // The script named the behaviour itself.
            } else if (IsNullValue(name) || IsStringValue(name)) {
                behaviour = dsStrFormat("TaskSysBhv_%d", m_waitCounter);
                name = dsDATA(behaviour);
            }
        }
    } else {
        task->SetCommandTraits(false, false, nullptr);
        task->SetForceAF(false);
    }
    int32_t last = count - 1;
    // Cuts only nulls at the end: 1, null, 2, null, null is passed on as 1, null, 2.
    while (last >= leading && IsNullValue(arguments[last]))
        --last;
    for (int32_t i = leading; i <= last; ++i)
        task->AddArgument(arguments[i]);
    m_tasks.Push(task);
    // Without a behaviour name no wait is added, so "tDoWait" on a plain function queues the call
    // alone. The wait goes in right behind its call.
    if (wait && !behaviour.IsEmpty()) {
        if (!AddWaitBhv(behaviour.CStr()))
            return false;
        ++m_waitCounter;
    }
    return true;
}

bool aiTASK_SYSTEM::AddWaitBhv(const char* name)
{
    if (m_kind == aiKIND_NULL || !name || !*name)
        return false;
    m_tasks.Push(new aiTASK_WAIT_BHV(name));
    return true;
}

bool aiTASK_SYSTEM::AddWaitTime(float time)
{
    // Not a number never runs out: refused like a time already over.
    if (m_kind == aiKIND_NULL || !(time >= kTaskSysRunOut))
        return false;
    m_tasks.Push(new aiTASK_WAIT_TIME(time));
    return true;
}

bool aiTASK_SYSTEM::AddWaitFlag(const char* flag)
{
    if (m_kind == aiKIND_NULL || !flag || !*flag)
        return false;
    // The flag need not be set yet; if it already is, the task is found done and removed when the
    // walk reaches it.
    m_tasks.Push(new aiTASK_WAIT_FLAG(dsSTRID(flag)));
    return true;
}

void aiTASK_SYSTEM::Clear()
{
    // Nothing is deleted here, because the script asking for this may have been called by one of
    // these tasks. Update sees the filled list, ends its walk and deletes them.
    for (aiTASK* task : m_tasks)
        m_disposed.Push(task);
    m_tasks.Clear();
}

void aiTASK_SYSTEM::Lock(int32_t count)
{
    // A script's huge counts saturate rather than wrap round to unlocked.
    if (count > 0)
        m_lockCount = count > INT32_MAX - m_lockCount ? INT32_MAX : m_lockCount + count;
}

void aiTASK_SYSTEM::Unlock(int32_t count)
{
    // Surplus unlocks are not saved up: 3 taken from a count of 1 leave 0, and the next Lock holds
    // the queue again.
    if (count > 0)
        m_lockCount = std::max(0, m_lockCount - count);
}

bool aiTASK_SYSTEM::IsIdle() const
{
    if (m_tasks.IsEmpty() || GetUnit()->IsDead() || m_lockCount > 0)
        return true;
    for (aiTASK* task : m_tasks) {
        if (task->IsDone())
            continue;
        // Asking has an effect although the method is const: TakeStart spends the task's token, so
        // asking again about the same call answers idle.
        if (task->TakeStart())
            return false;
        if (task->IsBlocker())
            break;
    }
    return true;
}

void aiTASK_SYSTEM::OnLink(int32_t target, int32_t id)
{
    // Tasks behind a blocker are told too, since a call made earlier may still be followed while
    // others wait.
    for (aiTASK* task : m_tasks)
        if (!task->IsDone())
            task->OnLink(target, id);
}

bool aiTASK_SYSTEM::Ended(END end, int32_t id, const char* name)
{
    aiUNIT& unit = *GetUnit();
    // A task may enter the SNS wait, whose set ends other behaviours: the
    // walk runs over a copy of the list.
    const dsVECTOR<aiTASK*> tasks = m_tasks;
    // A Clear on the way only moves tasks to the disposal list, so the copied pointers are not
    // left dangling by it.
    for (aiTASK* task : tasks) {
        if (task->IsDone())
            continue;
        bool handled = true;
        if ((task->*end)(unit, id, name, handled))
            return handled;
    }
    // No task claimed the end, so the unit's script hears it.
    return true;
}

// Calling through a pointer to a virtual member still picks the override of each task's own class.
bool aiTASK_SYSTEM::OnSuccess(int32_t id, const char* name) { return Ended(&aiTASK::OnSuccess, id, name); }
bool aiTASK_SYSTEM::OnFailure(int32_t id, const char* name) { return Ended(&aiTASK::OnFailure, id, name); }
bool aiTASK_SYSTEM::OnTerminate(int32_t id, const char* name) { return Ended(&aiTASK::OnTerminate, id, name); }

bool aiTASK_SYSTEM::IsWaitingFor(int32_t id) const
{
    if (IsHeld())
        return false;
    for (const aiTASK* task : m_tasks)
        if (!task->IsDone() && task->IsWaitingFor(id))
            return true;
    return false;
}

void aiTASK_SYSTEM::DebugText(dsSTRING& out) const
{
    if (m_tasks.IsEmpty()) {
        out += "no tasks";
        return;
    }
    const aiUNIT& unit = *GetUnit();
    dsSTRING header;
    // Later tests overwrite earlier ones: dead wins over dormant, and dormant over locked. A
    // header then stands in place of the mark on each line.
    if (m_lockCount > 0)
        header = dsStrFormat("[LOCKED %2d]", m_lockCount);
    if (IsDormant(unit))
        header = "[WAIT INIT]";
    if (unit.IsDead())
        header = "==DEAD AI==";
    const char* mark = "  [RUN]  ";
    for (int32_t i = 0; i < m_tasks.Count(); ++i) {
        const aiTASK* task = m_tasks[i];
        if (i > 0)
            out += "\n";
        out += header.IsEmpty() ? dsSTRING(mark) : header;
        out += "\x01";
        task->Name(out);
        out += "\x01";
        task->Params(out);
        out += "\x01";
        task->State(out);
        out += "\x01";
        out += task->IsBlocker() ? "[BLOCKER]" : " ";
        // Changes only after the line is written, so the blocker itself still shows as running and
        // the tasks behind it as blocked.
        if (task->IsBlocker())
            mark = "[BLOCKED]";
    }
}

aiTASK_SYSTEM* aiGetTaskSystem(const aiUNIT& unit)
{
    // Also null when the slot holds a subsystem of another type, so callers must test the answer.
    return dynamic_cast<aiTASK_SYSTEM*>(unit.GetSubsystems().task.Get());
}

// --- the behaviours' end reports -----------------------------------------------------------

bool aiTaskOnEnd(aiUNIT& unit, int32_t id, const char* name, bhvRESULT result)
{
    aiTASK_SYSTEM* system = aiGetTaskSystem(unit);
    // With no task system the script hears every end.
    if (!system)
        return true;
    // The report may clear the unit's slot: the system stays alive through it.
    const dsSHARED_PTR<aiUNIT_SUBSYSTEM> keep = unit.GetSubsystems().task;
    switch (result) {
    case bhvRESULT_SUCCESS: return system->OnSuccess(id, name);
    case bhvRESULT_FAILURE: return system->OnFailure(id, name);
    // Any result other than success or failure is reported as a termination.
    default: return system->OnTerminate(id, name);
    }
}

void aiTaskOnLink(aiUNIT& unit, int32_t target, int32_t id)
{
    aiTASK_SYSTEM* system = aiGetTaskSystem(unit);
    if (!system)
        return;
    // With no target the behaviour was started directly by the running call, so its id is
    // collected for PerformCall; with one, it extends a chain that some task may already follow.
    if (target == bhvNO_ID)
        system->CollectId(id);
    else
        system->OnLink(target, id);
}

bool aiTaskIsIdle(const aiUNIT& unit)
{
    const aiTASK_SYSTEM* system = aiGetTaskSystem(unit);
    return !system || system->IsIdle();
}

// --- the AI system's task flags ------------------------------------------------------------

namespace {

// Orders by text. Each search and insertion in the flag list must use this same order, or the
// binary searches miss flags that are set.
bool FlagBefore(dsSTRID a, dsSTRID b) { return std::strcmp(a.GetStr(), b.GetStr()) < 0; }

}   // namespace

bool aiSYSTEM::SetFlag(dsSTRID flag)
{
    dsSTRID* at = std::lower_bound(m_taskFlags.begin(), m_taskFlags.end(), flag, FlagBefore);
    // The search gives the first place not before the flag, so one comparison tells whether it is
    // set, and the same place keeps the list sorted on insertion.
    if (at != m_taskFlags.end() && *at == flag)
        return false;
    m_taskFlags.Insert(static_cast<int32_t>(at - m_taskFlags.begin()), flag);
    return true;
}

bool aiSYSTEM::ClearFlag(dsSTRID flag)
{
    dsSTRID* at = std::lower_bound(m_taskFlags.begin(), m_taskFlags.end(), flag, FlagBefore);
    // The end test comes first, since the place may lie past the last flag and must not be read
    // then.
    if (at == m_taskFlags.end() || *at != flag)
        return false;
    m_taskFlags.Erase(static_cast<int32_t>(at - m_taskFlags.begin()));
    return true;
}

bool aiSYSTEM::IsFlag(dsSTRID flag) const
{
    return std::binary_search(m_taskFlags.begin(), m_taskFlags.end(), flag, FlagBefore);
}
