// The AI unit's task system: a queue of script calls and waits that a
// level script fills in one go ("walk there, use that, wait for a flag,
// speak") and that the unit works off in order, one frame at a time.
//
// A task either calls a script function (of the unit's script object, of
// an object given by reference or of one named, found when the task runs)
// or waits: for a behaviour of a name to end, for a time, for one of the AI
// system's task flags. A call of a behaviour command (the command table:
// "MoveToPoint", "MoveToHO", "MoveToNavSys", "UseSmartObject",
// "UseSmartObjectInstant", "UseTurret") follows the behaviours the call
// started; when the command answers false or a followed behaviour fails,
// the task stands the unit in an SNS wait "@TaskSys_Wait_AF@", waits the
// retry delay (1.0 s) and calls again, up to the retry count (30); with
// forced retries on, a task out of retries calls again only once its
// precondition holds.
//
// Every behaviour's end report reaches the task system first (OnSuccess,
// OnFailure, OnTerminate); its answer says whether the unit's script hears
// the end, so a failure the task retries stays hidden from the script.
//
// The system lives in the unit's "task" subsystem slot; the holder runs
// Update each frame and Tick with the timers. While the unit is dead,
// dormant (state flag 0x20, not started) or the system is locked, nothing
// runs. The lock count never falls below 0.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class aiSYSTEM;
class aiTASK_SYSTEM;
class aiUNIT;
class sslCLASS_REF;
class sslSystem;
struct aiGLOBAL_ROW;

// One queued task.
class aiTASK {
public:
    virtual ~aiTASK() = default;
    // One step; false stops the queue for this frame.
    virtual bool Run(aiUNIT& unit, aiTASK_SYSTEM& system) = 0;
    virtual bool IsDone() const = 0;
    // A blocker holds back every task behind it until it is done.
    virtual bool IsBlocker() const = 0;
    virtual void Tick(float dt) { (void)dt; }
    // A behaviour made with a link to `target` got the id `id`.
    virtual void OnLink(int32_t target, int32_t id)
    {
        (void)target;
        (void)id;
    }
    // A behaviour's end. True ends the walk over the tasks; `handled` is
    // then the answer of the system (whether the script hears the end).
    virtual bool OnSuccess(aiUNIT& unit, int32_t id, const char* name, bool& handled);
    virtual bool OnFailure(aiUNIT& unit, int32_t id, const char* name, bool& handled);
    virtual bool OnTerminate(aiUNIT& unit, int32_t id, const char* name, bool& handled);
    virtual bool IsWaitingFor(int32_t id) const
    {
        (void)id;
        return false;
    }
    // Whether the task is about to start a call (it then counts as work).
    virtual bool TakeStart() { return false; }
    // The texts of the debug line, appended.
    virtual void Name(dsSTRING& out) const = 0;
    virtual void Params(dsSTRING& out) const = 0;
    virtual void State(dsSTRING& out) const = 0;

protected:
    int32_t m_afLeft = 0;   // retries left ("Do" only)
    float m_afDelay = 0.0f;
    bool m_forceAF = false;
};

// Waits for a behaviour of the name to end, with any result.
class aiTASK_WAIT_BHV : public aiTASK {
public:
    explicit aiTASK_WAIT_BHV(const char* name) : m_name(name) {}
    bool Run(aiUNIT&, aiTASK_SYSTEM&) override { return true; }
    bool IsDone() const override { return m_done; }
    bool IsBlocker() const override { return true; }
    bool OnSuccess(aiUNIT& unit, int32_t id, const char* name, bool& handled) override;
    bool OnFailure(aiUNIT& unit, int32_t id, const char* name, bool& handled) override;
    bool OnTerminate(aiUNIT& unit, int32_t id, const char* name, bool& handled) override;
    void Name(dsSTRING& out) const override { out += "WaitBHV"; }
    void Params(dsSTRING& out) const override;
    void State(dsSTRING& out) const override { out += m_done ? "Done" : " "; }

private:
    bool Ended(const char* name, bool& handled);
    dsSTRING m_name;
    bool m_done = false;
};

// Waits for a time, counted down by Tick.
class aiTASK_WAIT_TIME : public aiTASK {
public:
    explicit aiTASK_WAIT_TIME(float time) : m_time(time) {}
    bool Run(aiUNIT&, aiTASK_SYSTEM&) override { return true; }
    bool IsDone() const override { return m_time < 1e-6f; }
    bool IsBlocker() const override { return true; }
    void Tick(float dt) override;
    void Name(dsSTRING& out) const override { out += "WaitTime"; }
    void Params(dsSTRING& out) const override;
    void State(dsSTRING& out) const override { out += " "; }

private:
    float m_time;
};

// Waits until the AI system holds the task flag (never without a system).
class aiTASK_WAIT_FLAG : public aiTASK {
public:
    explicit aiTASK_WAIT_FLAG(dsSTRID flag) : m_flag(flag) {}
    bool Run(aiUNIT&, aiTASK_SYSTEM&) override { return true; }
    bool IsDone() const override;
    bool IsBlocker() const override { return true; }
    void Name(dsSTRING& out) const override { out += "WaitFlag"; }
    void Params(dsSTRING& out) const override;
    void State(dsSTRING& out) const override { out += " "; }

private:
    dsSTRID m_flag;
};

// A precondition of a retry out of retries: takes the call's parameters.
using aiTASK_PRECONDITION = bool (*)(aiUNIT& unit, const dsVECTOR<dsDATA>& arguments);

// The call task.
class aiTASK_DO : public aiTASK {
public:
    enum STATE : int32_t { READY = 0, WAIT_REPLY = 1, WAIT_AF = 2, READY_AF = 3, DONE = 4 };

    aiTASK_DO(int32_t afCount, float afDelay, bool forceAF);
    bool Run(aiUNIT& unit, aiTASK_SYSTEM& system) override;
    bool IsDone() const override { return m_state == DONE; }
    bool IsBlocker() const override { return false; }
    // Counts the retry delay down.
    void Tick(float dt) override;
    void OnLink(int32_t target, int32_t id) override;
    bool OnSuccess(aiUNIT& unit, int32_t id, const char* name, bool& handled) override;
    bool OnFailure(aiUNIT& unit, int32_t id, const char* name, bool& handled) override;
    bool OnTerminate(aiUNIT& unit, int32_t id, const char* name, bool& handled) override;
    bool IsWaitingFor(int32_t id) const override;
    bool TakeStart() override;
    void Name(dsSTRING& out) const override { out += "Do"; }
    void Params(dsSTRING& out) const override;
    void State(dsSTRING& out) const override;

    // The call bound to the object (resolved) or to be found by name.
    void SetTarget(const sslOBJ_REF& object, const char* objectName, dsSTRID function);
    void SetNamedTarget(const char* objectName, dsSTRID function);
    void SetCommandTraits(bool report, bool follow, aiTASK_PRECONDITION precondition);
    void AddArgument(const dsDATA& value) { m_arguments.Push(value); }
    // Name, " ", params.
    void Describe(dsSTRING& out) const;

    int32_t GetState() const { return m_state; }
    int32_t GetRetriesLeft() const { return m_afLeft; }
    float GetRetryTimer() const { return m_afTimer; }
    void SetForceAF(bool force) { m_forceAF = force; }
    const dsVECTOR<dsDATA>& GetArguments() const { return m_arguments; }

private:
    void PerformCall(aiUNIT& unit, aiTASK_SYSTEM& system);
    void EnterWaitAF(aiUNIT& unit);
    bool TakeWaited(int32_t id);

    bool m_needsResolve = true;
    sslOBJ_REF m_call;   // the object the function is called on
    dsVECTOR<dsDATA> m_arguments;
    dsSTRING m_objectName;
    dsSTRID m_function;
    int32_t m_state = READY;
    int32_t m_startToken = 1;
    bool m_report = false;
    bool m_follow = false;
    float m_afTimer = 0.0f;
    dsVECTOR<int32_t> m_waitSet;                    // sorted
    aiTASK_PRECONDITION m_precondition = nullptr;   // null: always true
};

// The bits a "Do" task raises in the unit's aim word (aiSTATE::aimWord)
// around its call: the behaviours the call makes link their ids to the
// task; the call is a forced retry. Both are clear outside the call.
enum : uint32_t {
    aiTASK_CALL_LINKING = 0x100000,
    aiTASK_CALL_FORCED_RETRY = 0x200000,
    aiTASK_CALL_BITS = aiTASK_CALL_LINKING | aiTASK_CALL_FORCED_RETRY,
};

// The task system of one unit.
class aiTASK_SYSTEM : public aiUNIT_SUBSYSTEM {
public:
    // The defaults of a new "Do" task.
    static constexpr int32_t kDefaultAFCount = 30;
    static constexpr float kDefaultAFDelay = 1.0f;
    // The SNS wait a retrying task stands the unit in.
    static constexpr const char* kWaitAFName = "@TaskSys_Wait_AF@";

    // The NULL kind (aiKIND_NULL) takes no task: every Add answers false.
    explicit aiTASK_SYSTEM(aiUNIT* unit, int32_t kind = aiKIND_FULL) : aiUNIT_SUBSYSTEM(unit), m_kind(kind) {}
    ~aiTASK_SYSTEM() override;
    int32_t GetKind() const override { return m_kind; }
    // The holder's frame: runs the queue (the time goes to Tick).
    void Update(float dt) override
    {
        (void)dt;
        Update();
    }

    // Runs the queue: done tasks go, the others run from the front until
    // one answers false, blocks, locks or clears the system.
    virtual void Update();
    // Tick on each task not done, from the front, up to the first blocker.
    virtual void Tick(float dt);
    // A call task. wait: also wait for the behaviour it names; mode 1
    // ("tDo": FUNC or OBJECT, FUNC, then the parameters) or 2 ("tNDo":
    // OBJECT NAME, FUNC, parameters). A command of the table without a
    // behaviour name (null or "") gets "TaskSysBhv_N" written into its
    // name argument. False, nothing queued, for no function, a function
    // the unit's script lacks, a null object; false with the call queued
    // when its wait cannot be.
    virtual bool AddDo(bool wait, int32_t mode, int32_t count, dsDATA* arguments);
    // False for an empty name, a time below 1e-6, an empty flag.
    virtual bool AddWaitBhv(const char* name);
    virtual bool AddWaitTime(float time);
    virtual bool AddWaitFlag(const char* flag);
    // Every task goes (destroyed after a walk that runs now).
    virtual void Clear();
    virtual void SetAFCount(int32_t count) { m_afCount = count; }
    virtual void SetAFDelay(float time) { m_afDelay = time; }
    virtual void EnableForceAF(bool enable) { m_forceAF = enable; }
    // Counts above 0 only; Lock stops at INT32_MAX, Unlock at 0.
    virtual void Lock(int32_t count);
    virtual void Unlock(int32_t count);
    // No tasks, dead or locked; else no task up to the first blocker about
    // to start a call.
    virtual bool IsIdle() const;
    virtual void OnLink(int32_t target, int32_t id);
    // A behaviour's end: whether the unit's script hears it.
    virtual bool OnSuccess(int32_t id, const char* name);
    virtual bool OnFailure(int32_t id, const char* name);
    virtual bool OnTerminate(int32_t id, const char* name);
    // False while dead, locked or dormant; else whether a task waits for
    // the behaviour.
    virtual bool IsWaitingFor(int32_t id) const;
    // "no tasks", or one line per task: a mark ("  [RUN]  ", "[BLOCKED]"
    // after a blocker, or "[LOCKED NN]", "[WAIT INIT]", "==DEAD AI==") and,
    // each after 0x01, the name, params, state and "[BLOCKER]" or " ".
    virtual void DebugText(dsSTRING& out) const;

    // The ids of behaviours made with a link and no target during a call.
    void CollectId(int32_t id) { m_collected.Push(id); }
    dsVECTOR<int32_t>& GetCollectedIds() { return m_collected; }
    int32_t GetLockCount() const { return m_lockCount; }
    int32_t GetWaitCounter() const { return m_waitCounter; }
    int32_t CountTasks() const { return m_tasks.Count(); }
    aiTASK* GetTask(int32_t i) const { return m_tasks[i]; }
    int32_t GetAFCount() const { return m_afCount; }
    float GetAFDelay() const { return m_afDelay; }
    bool IsForceAF() const { return m_forceAF; }

private:
    using END = bool (aiTASK::*)(aiUNIT&, int32_t, const char*, bool&);
    bool Ended(END end, int32_t id, const char* name);
    bool IsHeld() const;
    void DisposeAll();

    int32_t m_kind;
    dsVECTOR<int32_t> m_collected;
    int32_t m_afCount = kDefaultAFCount;
    float m_afDelay = kDefaultAFDelay;
    bool m_forceAF = true;
    dsVECTOR<aiTASK*> m_tasks;   // owned
    int32_t m_lockCount = 0;
    int32_t m_waitCounter = 0;
    dsVECTOR<aiTASK*> m_disposed;   // owned
};

// The unit's task system; null when its slot holds none.
aiTASK_SYSTEM* aiGetTaskSystem(const aiUNIT& unit);

// The unit's script functions of the task system ("tDo", "tDoWait",
// "tNDo", "tNDoWait", "tWait", "tClear", "tWaitBHV", "tLock", "tUnlock",
// "tSetAFCount", "tSetAFDelay", "tEnableForceAF") on its script class.
bool aiRegisterUnitTaskFunctions(const sslCLASS_REF& cls);
// The global AI table's "tSetFlag", "tClearFlag", "tIsFlag", in that order
// (ai_global_desc.h); `count` receives their number.
const aiGLOBAL_ROW* aiTaskGlobalRows(int32_t& count);
