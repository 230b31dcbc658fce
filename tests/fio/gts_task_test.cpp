/*
 * Drives a task list with hand-written clock values and checks which calls the list makes on its
 * tasks, and when. The recording task and the ready-event listener append to the same log of the
 * fixture, so a single vector shows task calls and completion events in their true order. A task
 * is added either queued or to be started at once, moves on with each UpdateAt(now, ticks per
 * second), and leaves the list once it is done. The event manager has to exist before the listener
 * subscribes, and the list is shut down before that manager is destroyed. The last test uses the
 * same clock to follow the saving indicator.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/fio/gts_task.h"

namespace {

// Records what the list asks of it; done after `steps` calls of Process
// (0: done as soon as it runs).
class RECORDING_TASK : public gts::TASK {
public:
    // canStart = false makes the list hold the task back. The log must outlive the task, which
    // keeps the bare pointer.
    explicit RECORDING_TASK(std::vector<std::string>* log, int steps = 0, bool canStart = true)
        : m_canStart(canStart), m_log(log), m_steps(steps)
    {
    }
    // Counts down through Process: with steps = 2, two calls bring m_steps to 0 and the next check
    // reports done.
    bool IsDone() override { return m_steps <= 0; }
    bool CanStart() override { return m_canStart; }
    void Start() override { m_log->push_back("start"); }
    void Cancel() override { m_log->push_back("cancel"); }
    void Process() override
    {
        m_log->push_back("process");
        --m_steps;
    }

    // Public so that a test can let a waiting task start after it has been added.
    bool m_canStart;

private:
    std::vector<std::string>* m_log;
    int m_steps;
};

// Needs log set before the first event arrives, because HandleEvent uses the pointer unchecked;
// SetUp does so before it subscribes.
struct DONE_LISTENER : dsEVENT_HANDLER {
    std::vector<std::string>* log = nullptr;
    void HandleEvent(const dsEVENT*) override { log->push_back("done"); }
};

class TaskList : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsDataRuntimeInit();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        listener.log = &log;
        ASSERT_TRUE(dsEVENT_MGR::Subscribe(dsEVENT_MGR::RegisterEventByText("OnTaskReady_Unnamed"), &listener, 0));
    }
    void TearDown() override
    {
        list.Shutdown();
        dsEVENT_MGR::Destroy();
    }

    // Looks the variable up by name on each call, so no index is carried over from a manager that
    // an earlier test destroyed.
    bool SavingUserData()
    {
        const int32_t var = dsEVENT_MGR::RegisterVarByText("SavingUserData", true);
        return dsEVENT_MGR::GetVar(var).AsBool();
    }

    // Declared before the listener and the list, and therefore destroyed after both, which hold
    // pointers to it directly or through their tasks.
    std::vector<std::string> log;
    DONE_LISTENER listener;
    gtsTASK_LIST list;
};

using LOG = std::vector<std::string>;

}   // namespace

TEST_F(TaskList, TaskDoneAtItsFirstCheckFiresOnThatUpdateAndLeaves)
{
    // With true as the second argument the task starts inside Add, so "start" is logged before any
    // update.
    gtsTASK_REF task = list.Add(new RECORDING_TASK(&log), true);
    EXPECT_EQ(task->GetState(), gts::TASK::STATE_RUNNING);
    EXPECT_EQ(log, LOG{"start"});
    list.UpdateAt(1000, 1000);
    EXPECT_EQ(log, (LOG{"start", "done"}));   // not processed: already done
    EXPECT_EQ(task->GetState(), gts::TASK::STATE_FINISHED);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(task->GetRefCount(), 1);   // the list released its reference
    list.UpdateAt(2000, 1000);
    EXPECT_EQ(log.size(), 2u);   // fired exactly once
}

TEST_F(TaskList, RunningTaskProcessesOneStepPerUpdateAndStartedTasksWaitAnUpdate)
{
    gtsTASK_REF task = list.Add(new RECORDING_TASK(&log, 2), false);
    // With false, Add leaves even a startable task waiting. The first update just starts it, the
    // second takes m_steps from 2 to 1, and the third takes it to 0 and fires the event in that
    // same update.
    EXPECT_EQ(task->GetState(), gts::TASK::STATE_PENDING);   // queued, not started yet
    list.UpdateAt(1, 1000);
    EXPECT_EQ(log, LOG{"start"});
    list.UpdateAt(2, 1000);
    EXPECT_EQ(log, (LOG{"start", "process"}));
    list.UpdateAt(3, 1000);
    EXPECT_EQ(log, (LOG{"start", "process", "process", "done"}));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(TaskList, TaskThatCannotStartYetStartsOnceItCan)
{
    // The derived pointer is kept because m_canStart can't be reached through the reference to the
    // base. The reference held in task keeps it valid.
    RECORDING_TASK* raw = new RECORDING_TASK(&log, 1, false);
    gtsTASK_REF task = list.Add(raw, true);
    EXPECT_EQ(task->GetState(), gts::TASK::STATE_PENDING);
    list.UpdateAt(1, 1000);
    list.UpdateAt(2, 1000);
    EXPECT_TRUE(log.empty());
    raw->m_canStart = true;
    list.UpdateAt(3, 1000);
    EXPECT_EQ(log, LOG{"start"});
    // One step is still due, so the started task stays in the list.
    EXPECT_TRUE(list.Contains(raw));
}

TEST_F(TaskList, CancelOrFinishEndsQueuedTasksAndCancelsRunningOnes)
{
    // Five steps are more than this test uses up, so neither task can end by being done; what
    // happens to them comes from CancelOrFinish. The queued one finishes with no call to Cancel,
    // while the running one is asked to cancel and stays listed.
    gtsTASK_REF queued = list.Add(new RECORDING_TASK(&log, 5, false), false);
    gtsTASK_REF running = list.Add(new RECORDING_TASK(&log, 5), true);
    queued->CancelOrFinish();
    running->CancelOrFinish();
    EXPECT_EQ(queued->GetState(), gts::TASK::STATE_FINISHED);
    EXPECT_EQ(log, (LOG{"start", "cancel"}));
    list.UpdateAt(1, 1000);
    EXPECT_FALSE(list.Contains(queued.Get()));   // finished tasks leave without an event
    EXPECT_TRUE(list.Contains(running.Get()));

    gtsTASK_REF fresh(new RECORDING_TASK(&log));
    fresh->MarkPending();
    EXPECT_EQ(fresh->GetState(), gts::TASK::STATE_PENDING);
    EXPECT_NE(fresh->GetNumber(), running->GetNumber());
}

TEST_F(TaskList, SerialsCountUpByOneAndOnlyACreatedTaskBecomesPending)
{
    gtsTASK_REF first(new RECORDING_TASK(&log));
    gtsTASK_REF second(new RECORDING_TASK(&log));
    EXPECT_GE(first->GetNumber(), 0);
    // Holds because no other task is created between the two lines above.
    EXPECT_EQ(second->GetNumber(), first->GetNumber() + 1);

    // A task already running (state 2) stays running when it is marked
    // again or added again, and is not started a second time.
    second->SetState(gts::TASK::STATE_RUNNING);
    second->MarkPending();
    EXPECT_EQ(second->GetState(), gts::TASK::STATE_RUNNING);
    // The task has no steps left, yet adding it logs nothing: its running state keeps the list
    // from calling Start.
    list.Add(second.Get(), true);
    EXPECT_EQ(second->GetState(), gts::TASK::STATE_RUNNING);
    EXPECT_TRUE(log.empty());
    // A finished task can't be brought back either: MarkPending leaves its state as it is.
    first->SetState(gts::TASK::STATE_FINISHED);
    first->MarkPending();
    EXPECT_EQ(first->GetState(), gts::TASK::STATE_FINISHED);
}

TEST_F(TaskList, ReadyEventOfTheBaseIsTheUnnamedOneAndKeepsItsIndex)
{
    RECORDING_TASK task(&log);
    task.AddRef();   // on the stack: never released to 0
    const int32_t event = task.GetReadyEvent();
    EXPECT_GE(event, 0);
    EXPECT_EQ(event, dsEVENT_MGR::RegisterEventByText("OnTaskReady_Unnamed"));
    EXPECT_EQ(task.GetReadyEvent(), event);
}

namespace {
int g_factoryCalls = 0;
// Set by the test before a factory runs, since a factory is handed nothing but its one argument.
std::vector<std::string>* g_factoryLog = nullptr;
// The argument points to the number of steps. A null argument yields no task, which stands for a
// factory that fails.
gts::TASK* MakeTask(void* argument)
{
    ++g_factoryCalls;
    return argument ? new RECORDING_TASK(g_factoryLog, *static_cast<int*>(argument)) : nullptr;
}
gts::TASK* OtherFactory(void*) { return nullptr; }
}   // namespace

TEST_F(TaskList, FactoriesBuildTasksByKeyAndTheFirstRegistrationKeepsTheKey)
{
    // The addresses serve as keys. The three elements hold equal values, so they can be told apart
    // by address alone.
    static const int keys[3] = {};
    g_factoryLog = &log;
    list.RegisterFactory(&keys[2], MakeTask);
    list.RegisterFactory(&keys[0], MakeTask);
    // Has to be ignored: had it replaced MakeTask, AddByKey below would return an empty reference.
    list.RegisterFactory(&keys[2], OtherFactory);
    int steps = 1;
    gtsTASK_REF task = list.AddByKey(&keys[2], &steps, true);
    ASSERT_TRUE(task);
    EXPECT_EQ(log, LOG{"start"});
    EXPECT_FALSE(list.AddByKey(&keys[1], &steps, true));
    EXPECT_FALSE(list.AddByKey(&keys[0], nullptr, true));   // the factory built nothing
    // The calls for keys[2] and keys[0] reached MakeTask; keys[1] has no factory and adds nothing
    // to the count.
    EXPECT_EQ(g_factoryCalls, 2);
}

TEST_F(TaskList, CompletionHandlerMayClearTheList)
{
    // Empties the list from inside the event that the list's own update fires. Two finished tasks
    // are queued, so the first event removes the second task while the update is still under way.
    struct CLEARING : dsEVENT_HANDLER {
        gtsTASK_LIST* list = nullptr;
        void HandleEvent(const dsEVENT*) override { list->Clear(); }
    } clearing;
    clearing.list = &list;
    ASSERT_TRUE(dsEVENT_MGR::Subscribe(dsEVENT_MGR::RegisterEventByText("OnTaskReady_Unnamed"), &clearing, 1));
    list.Add(new RECORDING_TASK(&log), true);
    list.Add(new RECORDING_TASK(&log), true);
    list.UpdateAt(1, 1000);
    EXPECT_EQ(list.GetCount(), 0);
    // The handler is a local of this test, while the manager lives on until TearDown, so it has to
    // be unsubscribed before it goes out of scope.
    dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText("OnTaskReady_Unnamed"), &clearing, 1);
}

TEST_F(TaskList, SavingIndicatorStaysOnUntilASecondAfterTheLaterSave)
{
    // A thousand ticks per second, so the times below read as milliseconds.
    const int64_t hz = 1000;
    gtsNoteUserDataSavedAt(10000);
    EXPECT_TRUE(SavingUserData());
    list.UpdateAt(10600, hz);
    gtsNoteUserDataSavedAt(10600);   // a second save 0.6 s later
    list.UpdateAt(11001, hz);        // more than 1 s after the first: still on
    EXPECT_TRUE(SavingUserData());
    list.UpdateAt(11600, hz);   // exactly 1 s after the later: not more than one
    EXPECT_TRUE(SavingUserData());
    list.UpdateAt(11601, hz);
    EXPECT_FALSE(SavingUserData());
    // The save stamp is dropped along with the variable.
    EXPECT_FALSE(gtsIsSavingStamped());
}
