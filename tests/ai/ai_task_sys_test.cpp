// The task system: queued calls and waits, the behaviour commands' names,
// waits and retries, locks, clearing from a call, the debug text and the
// script functions.
#include "engine/ai/ai_task_sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_system.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_behav_support.h"
#include "tests/ai/ai_global_table_support.h"

namespace {

using bhv_test::TEST_BHV;

// What the unit's script functions saw and answer.
struct SCRIPT_LOG {
    std::vector<std::string> calls;   // "FUNC ARG1 ARG2 ..."
    bool answer = true;               // what the commands answer
    int frames = -1;                  // the frames a started behaviour runs
    bool failBehaviour = false;       // the started behaviour fails at its end
};
// The script callbacks are plain functions with a fixed signature, so they share their log and
// settings through this object; SetUp puts it back to its defaults.
SCRIPT_LOG gScript;

// Valid only for the script object of a unit. Neither step of the cast is checked.
aiUNIT* UnitOf(const sslOBJ_REF& self) { return static_cast<aiUNIT*>(static_cast<iaIACTOR*>(self.GetNative())); }

// Adds one line per call, with a space before each argument. A call without arguments leaves the
// bare function name, a form Calls has to recognise as well.
void Record(const char* function, int count, dsDATA* arguments)
{
    std::string line = function;
    for (int i = 0; i < count; ++i) {
        dsSTRING text;
        line += " ";
        // An argument with no text form is logged as a question mark, so the positions of the
        // others stay readable.
        line += arguments[i].GetString(text, dsCONV_EXPLICIT) ? text.CStr() : "?";
    }
    gScript.calls.push_back(line);
}

// A movement command: a behaviour named by its second argument, linked to
// the calling task when the task asks for it.
void MoveToPoint(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    Record("MoveToPoint", count, arguments);
    aiUNIT* unit = UnitOf(self);
    const aiTASK_SYSTEM* tasks = aiGetTaskSystem(*unit);
    // The behaviour is started only when the command is to succeed and the unit's linking bit is
    // set. Otherwise the call is just logged and answered.
    if (gScript.answer && tasks && (unit->GetState().aimWord & aiTASK_CALL_LINKING)) {
        dsSTRING name;
        if (count > 1)
            arguments[1].GetString(name, dsCONV_EXPLICIT);
        // The link flag ties the new behaviour to the calling task, and the name is the one the
        // task waits for, whether generated or given by the script.
        bhvPARAMS params;
        params.kind = bhvPATH_KIND;
        params.link = true;
        auto* stack = static_cast<bhvSTACK*>(unit->GetSubsystems().best.Get());
        stack->PushByParams(params, true, name.CStr());
        // The new behaviour is the last entry of the stack. The cast relies on the test factory
        // installed in SetUp, which makes the behaviours.
        auto* behaviour = static_cast<TEST_BHV*>(stack->Entry(stack->EntryCount() - 1));
        behaviour->frames = gScript.frames;
    }
    // A false answer is what sends the task into its wait and retries.
    result->AssignBool(gScript.answer);
}

void UseSmartObject(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Record("UseSmartObject", count, arguments);
    // Answers false every time, so a task using it never succeeds and has to go through all its
    // retries.
    result->AssignBool(false);
}

// Starts no behaviour and gives no result, so its place in the log mostly shows how far the queue
// has come.
void Speak(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF) { Record("Speak", count, arguments); }

void ClearTasks(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    Record("ClearTasks", count, arguments);
    // Empties the queue while the queue is in the middle of running this very call.
    aiGetTaskSystem(*UnitOf(self))->Clear();
}

// In a scene, for the smart objects the commands wait for.
class AiTaskSystem : public entity_test::EntityTest {
protected:
    // The order matters: the system is in place before the unit, the script object exists before
    // functions are added to its class, and the functions are there before a test queues a call,
    // because a call to an unknown function is refused.
    void SetUp() override
    {
        EntityTest::SetUp();
        bhv_test::gLog.clear();
        // Makes the stack build test behaviours, which write to the log and whose running time can
        // be set.
        bhvSetGameFactory(&bhv_test::MakeTestBehaviour);
        gScript = SCRIPT_LOG();
        m_system = std::make_unique<aiSYSTEM>();
        aiSetSystem(m_system.get());
        m_unit = std::make_unique<bhv_test::EVENT_UNIT>();
        m_unit->CreateScriptObject();
        const sslCLASS_REF cls = m_unit->GetSslObj().GetClass();
        // The second parameter may be left out; when it is passed empty or null, the task system
        // writes its generated name there.
        ASSERT_TRUE(cls.AddCbFuncEx("MoveToPoint(wp : *, bhv : * = null) : bool", &MoveToPoint, "", nullptr).IsOk());
        ASSERT_TRUE(
            cls.AddCbFuncEx("UseSmartObject(obj : *, bhv : * = null) : bool", &UseSmartObject, "", nullptr).IsOk());
        ASSERT_TRUE(cls.AddCbFuncEx("Speak(a : * = null, b : * = null)", &Speak, "", nullptr).IsOk());
        ASSERT_TRUE(cls.AddCbFuncEx("ClearTasks()", &ClearTasks, "", nullptr).IsOk());
        ASSERT_TRUE(aiRegisterUnitTaskFunctions(cls));
        m_unit->GetSubsystems().best.Reset(new bhvSTACK(m_unit.get()));
        m_unit->GetSubsystems().task.Reset(new aiTASK_SYSTEM(m_unit.get()));
        // A unit still marked as not started would keep its queue waiting, as
        // DeadAndDormantUnitsRunNothing shows.
        m_unit->GetState().flags &= ~aiFLAG2_NOT_STARTED;
    }
    void TearDown() override
    {
        // The unit goes while the system still exists, then the global pointer is cleared, and
        // only then is the system destroyed. The pointer never refers to a dead system.
        m_unit.reset();
        aiSetSystem(nullptr);
        m_system.reset();
        bhvSetGameFactory(nullptr);
        bhv_test::gLog.clear();
        EntityTest::TearDown();
    }

    // The behaviour log since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        // The swap hands over the lines and empties the shared log in one step, so the next call
        // returns only what came later.
        taken.swap(bhv_test::gLog);
        return taken;
    }
    aiTASK_SYSTEM& Tasks() { return *aiGetTaskSystem(*m_unit); }
    bhvSTACK& Stack() { return *static_cast<bhvSTACK*>(m_unit->GetSubsystems().best.Get()); }

    // The arguments are kept in m_last because AddDo writes a generated behaviour name back into
    // them, and a test may want to read it.
    bool Do(bool wait, std::vector<dsDATA> arguments)
    {
        m_last = std::move(arguments);
        return Tasks().AddDo(wait, 1, static_cast<int32_t>(m_last.size()), m_last.data());
    }
    // Frames of the unit's working loop: the stack, the queue, the timers.
    void Frames(int n, float dt = 0.1f)
    {
        // Time moves on last in a frame, so a wait that runs out in one frame is noticed by the
        // update of the next. A wait of 2.0 s needs about twenty frames of 0.1 s before the queue
        // can go on.
        for (int i = 0; i < n; ++i) {
            Stack().Update();
            Tasks().Update();
            Stack().UpdateLate();
            Stack().TickAll(dt);
            Tasks().Tick(dt);
        }
    }
    std::string Debug()
    {
        dsSTRING text;
        Tasks().DebugText(text);
        std::string out = text.CStr();
        // The debug text separates its fields with an unprintable character, shown here as a bar
        // so the expected strings can be read.
        for (char& c : out)
            c = c == '\x01' ? '|' : c;
        return out;
    }
    // The space after the name keeps a longer function name with the same beginning from being
    // counted; the second comparison catches calls without arguments. Each matching line adds 1.
    int Calls(const std::string& function) const
    {
        int n = 0;
        for (const std::string& call : gScript.calls)
            n += call.compare(0, function.size() + 1, function + " ") == 0 || call == function;
        return n;
    }

    std::unique_ptr<aiSYSTEM> m_system;
    std::unique_ptr<bhv_test::EVENT_UNIT> m_unit;
    std::vector<dsDATA> m_last;
};

dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

TEST_F(AiTaskSystem, ACommandWithoutABehaviourNameGetsTheGeneratedOne)
{
    // With a wait: the name is written back, the call and its wait queued.
    ASSERT_TRUE(Do(true, {Text("MoveToPoint"), Text("wp1"), Text("")}));
    // Index 2 is the behaviour name: the function's name and the point come before it.
    dsSTRING written;
    ASSERT_TRUE(m_last[2].GetString(written, dsCONV_EXPLICIT));
    EXPECT_STREQ(written.CStr(), "TaskSysBhv_0");
    // One request makes two tasks, the call itself and a blocking wait for the named behaviour.
    EXPECT_EQ(Tasks().CountTasks(), 2);
    EXPECT_EQ(Tasks().GetWaitCounter(), 1);
    EXPECT_EQ(Debug(), "  [RUN]  |Do|$.MoveToPoint|Ready| \n  [RUN]  |WaitBHV|'TaskSysBhv_0'| |[BLOCKER]");

    // Without a wait (a null name this time): written, no wait, the count stays.
    dsDATA null;
    // A value of null type is treated like the empty text above: both ask for a generated name,
    // and the numbering goes on from 0 to 1.
    null.Reset(&dsGetNullType());
    ASSERT_TRUE(Do(false, {Text("MoveToPoint"), Text("wp2"), null}));
    ASSERT_TRUE(m_last[2].GetString(written, dsCONV_EXPLICIT));
    EXPECT_STREQ(written.CStr(), "TaskSysBhv_1");
    EXPECT_EQ(Tasks().CountTasks(), 3);
    EXPECT_EQ(Tasks().GetWaitCounter(), 1);

    // A name the script gave stays; a function outside the table waits for nothing.
    ASSERT_TRUE(Do(true, {Text("MoveToPoint"), Text("wp3"), Text("walk")}));
    EXPECT_EQ(Tasks().CountTasks(), 5);
    ASSERT_TRUE(Do(true, {Text("Speak"), Text("hello"), Text("")}));
    EXPECT_EQ(Tasks().CountTasks(), 6);
    // The six tasks are four calls and two waits; the waits belong to the two movement commands
    // that asked for one.
    EXPECT_EQ(Tasks().GetWaitCounter(), 2);
}

TEST_F(AiTaskSystem, RefusedCallsQueueNothing)
{
    dsDATA null;
    null.Reset(&dsGetNullType());
    const std::vector<std::vector<dsDATA>> refused = {
        {Text("")},                            // no function name
        {Text("NoSuchFunction"), Text("x")},   // the unit's script lacks it
    };
    for (const std::vector<dsDATA>& arguments : refused)
        EXPECT_FALSE(Do(false, arguments));
    // No arguments at all means no function name either, so the call is refused without reading
    // the null array.
    EXPECT_FALSE(Tasks().AddDo(false, 1, 0, nullptr));
    // A named object's function takes two leading arguments.
    std::vector<dsDATA> named = {Text("lamp")};
    // The leading count of 2 stands for the object and its function, but only the object is given.
    EXPECT_FALSE(Tasks().AddDo(false, 2, 1, named.data()));
    EXPECT_FALSE(Tasks().AddWaitBhv(""));
    EXPECT_FALSE(Tasks().AddWaitTime(0.0f));
    EXPECT_FALSE(Tasks().AddWaitTime(-2.0f));
    EXPECT_FALSE(Tasks().AddWaitFlag(""));
    // A refusal must leave no half-queued task: after all the attempts the queue is as empty as at
    // the start.
    EXPECT_EQ(Tasks().CountTasks(), 0);
    EXPECT_EQ(Debug(), "no tasks");
}

TEST_F(AiTaskSystem, TrailingNullParametersAreDropped)
{
    dsDATA null;
    null.Reset(&dsGetNullType());
    ASSERT_TRUE(Do(false, {Text("Speak"), Text("a"), null, Text("b"), null, null}));
    const auto* task = static_cast<const aiTASK_DO*>(Tasks().GetTask(0));
    // Of the six values the first is the function name and the last two are trailing nulls, which
    // leaves a, null and b. The null in the middle stays, as dropping it would move b to another
    // parameter.
    EXPECT_EQ(task->GetArguments().Count(), 3);
    Frames(1);
    EXPECT_EQ(Calls("Speak"), 1);
    EXPECT_EQ(Tasks().CountTasks(), 1);   // done, removed at the next update
    Frames(1);
    EXPECT_EQ(Tasks().CountTasks(), 0);
}

TEST_F(AiTaskSystem, AFailingCommandWaitsAndRetriesThenNeedsItsPrecondition)
{
    gScript.answer = false;
    ASSERT_TRUE(Do(false, {Text("MoveToPoint"), Text("wp1"), Text("")}));
    Frames(1);
    ASSERT_EQ(Calls("MoveToPoint"), 1);
    const auto* task = static_cast<const aiTASK_DO*>(Tasks().GetTask(0));
    // The false answer did not end the task; it waits for its next attempt.
    EXPECT_EQ(task->GetState(), aiTASK_DO::WAIT_AF);
    // The unit stands in the SNS wait.
    ASSERT_NE(Stack().Top(), nullptr);
    EXPECT_STREQ(Stack().Top()->GetName(), "@TaskSys_Wait_AF@");
    // Not before the delay of 1.0 s.
    Frames(8);
    // Nine frames make 0.9 s, just short of the delay; the four frames that follow carry it past
    // 1.0 s and bring the second call.
    EXPECT_EQ(Calls("MoveToPoint"), 1);
    Frames(4);
    EXPECT_EQ(Calls("MoveToPoint"), 2);
    // 30 retries by default; out of retries, forced retries call once the
    // precondition holds (always, for this command): the last call ends it.
    Frames(40 * 12);
    // The first call, 30 retries and the last one make 32. The 480 frames are 48 s, enough for the
    // thirty calls still open at about one second each.
    EXPECT_EQ(Calls("MoveToPoint"), 32);
    EXPECT_EQ(Tasks().CountTasks(), 0);
}

TEST_F(AiTaskSystem, ForcedRetriesOfASmartObjectWaitForTheObject)
{
    // Two retries at 0.25 s are long used up after the 60 frames below, so it is the missing
    // object and not the clock that holds the task.
    Tasks().SetAFCount(2);
    Tasks().SetAFDelay(0.25f);
    // The use names the object's entry: the object part is waited for.
    std::vector<dsDATA> arguments = {Text("UseSmartObject"), Text("lamp:light"), Text("")};
    ASSERT_TRUE(Tasks().AddDo(false, 1, 3, arguments.data()));
    Frames(60);
    EXPECT_EQ(Calls("UseSmartObject"), 3);   // the call and two retries
    EXPECT_EQ(Tasks().CountTasks(), 1);      // no object "lamp": waiting on
    // A script object of the name is no smart object: still waiting.
    const sslOBJ_REF plain = sslGetSystem()->CreateObject(sslGetSystem()->CreateClass(sslCLASS_REF()), "lamp", nullptr);
    Frames(10);
    EXPECT_EQ(Calls("UseSmartObject"), 3);
    // Gives the name up again before an entity called lamp is started.
    sslGetSystem()->RemoveObject(plain);
    // A smart object 1 m away (no nav system: the unit walks straight).
    ASSERT_TRUE(propRegisterSmt());
    // The action is named light to match the part after the colon in lamp:light.
    Derive("lamp_class", "entity",
           "properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [\n"
           "   { name = \"light\" ; placeChecker { pos = [0, 0, 1] } } ] } }\n }\n}\n");
    ASSERT_NE(StartEntity("lamp_class", "lamp"), nullptr);
    Frames(10);
    // Three earlier calls plus the one made now that the object is there. It fails like the
    // others, but as the last call it ends the task all the same.
    EXPECT_EQ(Calls("UseSmartObject"), 4);
    Frames(1);
    EXPECT_EQ(Tasks().CountTasks(), 0);
}

TEST_F(AiTaskSystem, WithoutForcedRetriesATaskOutOfRetriesEnds)
{
    // One retry after 0.25 s keeps the test short: the 30 frames are 3 s, well beyond the whole
    // sequence.
    Tasks().SetAFCount(1);
    Tasks().SetAFDelay(0.25f);
    Tasks().EnableForceAF(false);
    gScript.answer = false;
    ASSERT_TRUE(Do(false, {Text("MoveToPoint"), Text("wp1"), Text("")}));
    // The call, its one retry, then a last call that ends the task.
    Frames(30);
    EXPECT_EQ(Calls("MoveToPoint"), 3);
    EXPECT_EQ(Tasks().CountTasks(), 0);
}

TEST_F(AiTaskSystem, AFollowedBehaviourEndsTheTaskAndItsWait)
{
    // The started behaviour runs for three frames, long enough to look at the task while it waits.
    gScript.frames = 3;
    ASSERT_TRUE(Do(true, {Text("MoveToPoint"), Text("wp1"), Text("")}));
    // The assignment inside the call fills m_last and passes on its data, so the array belongs to
    // the fixture and not to a temporary. The arguments of the earlier command are overwritten.
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    Frames(1);
    const auto* task = static_cast<const aiTASK_DO*>(Tasks().GetTask(0));
    // The command succeeded and left a linked behaviour, so the task stays in the queue until that
    // behaviour reports its end.
    EXPECT_EQ(task->GetState(), aiTASK_DO::WAIT_REPLY);
    const bhvBASE* walking = Stack().Top();
    ASSERT_NE(walking, nullptr);
    EXPECT_STREQ(walking->GetName(), "TaskSysBhv_0");
    EXPECT_TRUE(Tasks().IsWaitingFor(walking->id));
    EXPECT_EQ(Calls("Speak"), 0);   // behind the wait
    // Drops what was logged at the start, so that the lines read below come from the end of the
    // behaviour.
    Take();
    Frames(6);
    // The script heard the end, the wait is over and the call behind it ran.
    const std::vector<std::string> heard = Take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "unit:OnBhvEndSuccess TaskSysBhv_0"), heard.end());
    EXPECT_EQ(Calls("Speak"), 1);
}

TEST_F(AiTaskSystem, AFollowedBehaviourThatFailsIsRetriedUnheard)
{
    gScript.frames = 2;
    ASSERT_TRUE(Do(false, {Text("MoveToPoint"), Text("wp1"), Text("walk")}));
    Frames(1);
    bhvBASE* walking = Stack().Top();
    ASSERT_NE(walking, nullptr);
    Take();
    // Fails the behaviour from outside before its two frames are over.
    walking->Fail();
    Frames(1);
    for (const std::string& line : Take())
        EXPECT_EQ(line.find("unit:OnBhvEnd"), std::string::npos) << line;
    const auto* task = static_cast<const aiTASK_DO*>(Tasks().GetTask(0));
    EXPECT_EQ(task->GetState(), aiTASK_DO::WAIT_AF);
    // Twelve frames are 1.2 s, past the default delay of 1.0 s, which allows exactly one more
    // call.
    Frames(12);
    EXPECT_EQ(Calls("MoveToPoint"), 2);
}

TEST_F(AiTaskSystem, WaitsBlockForTheirTimeAndFlag)
{
    ASSERT_TRUE(Tasks().AddWaitTime(2.0f));
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    // 1.9 s have passed, so the wait still blocks; three more frames bring it to 2.2 s.
    Frames(19);
    EXPECT_EQ(Calls("Speak"), 0);
    Frames(3);
    EXPECT_EQ(Calls("Speak"), 1);

    ASSERT_TRUE(Tasks().AddWaitFlag("door_open"));
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    Frames(5);
    EXPECT_EQ(Calls("Speak"), 1);
    EXPECT_TRUE(m_system->SetFlag(dsSTRID("door_open")));
    // The answer tells whether the flag changed: setting it twice or clearing it twice gives false
    // the second time.
    EXPECT_FALSE(m_system->SetFlag(dsSTRID("door_open")));
    Frames(2);
    EXPECT_EQ(Calls("Speak"), 2);
    EXPECT_TRUE(m_system->ClearFlag(dsSTRID("door_open")));
    EXPECT_FALSE(m_system->ClearFlag(dsSTRID("door_open")));
    EXPECT_FALSE(m_system->IsFlag(dsSTRID("door_open")));
}

TEST_F(AiTaskSystem, LocksCountAndUnlockStopsAtZero)
{
    Tasks().Lock(2);
    // Two locks less one leave one, and a single lock is enough to hold the queue.
    Tasks().Unlock(1);
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    Frames(2);
    EXPECT_EQ(Calls("Speak"), 0);
    // A locked queue counts as idle even with a ready call in it, since nothing can start.
    EXPECT_TRUE(Tasks().IsIdle());
    EXPECT_EQ(Debug(), "[LOCKED  1]|Do|$.Speak|Ready| ");
    // More unlocks than locks leave 0: a later lock still locks.
    Tasks().Unlock(5);
    EXPECT_EQ(Tasks().GetLockCount(), 0);
    Tasks().Lock(1);
    Frames(2);
    EXPECT_EQ(Calls("Speak"), 0);
    Tasks().Unlock(1);
    Frames(1);
    EXPECT_EQ(Calls("Speak"), 1);
    // Huge counts saturate: still locked, never wrapped round.
    Tasks().Lock(INT32_MAX);
    Tasks().Lock(INT32_MAX);
    // Twice INT32_MAX does not fit the counter. Wrapped round it would be negative and could pass
    // for unlocked.
    EXPECT_EQ(Tasks().GetLockCount(), INT32_MAX);
    EXPECT_FALSE(Tasks().IsWaitingFor(0));
}

TEST_F(AiTaskSystem, DeadAndDormantUnitsRunNothing)
{
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    m_unit->GetState().flags |= aiFLAG2_NOT_STARTED;
    Frames(2);
    EXPECT_EQ(Debug(), "[WAIT INIT]|Do|$.Speak|Ready| ");
    m_unit->GetState().conditionFlags |= aiFLAG_DEAD;
    Frames(2);
    // Both flags are set by now, and dead takes precedence over not started in the text.
    EXPECT_EQ(Debug(), "==DEAD AI==|Do|$.Speak|Ready| ");
    EXPECT_EQ(Calls("Speak"), 0);
    EXPECT_TRUE(Tasks().IsIdle());
}

TEST_F(AiTaskSystem, ACallThatClearsTheQueueEndsTheWalkSafely)
{
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("ClearTasks")}).data()));
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    Frames(3);
    EXPECT_EQ(Calls("ClearTasks"), 1);
    // The call behind was cleared together with the one running, so the update must not go on to
    // it from an old position.
    EXPECT_EQ(Calls("Speak"), 0);
    EXPECT_EQ(Tasks().CountTasks(), 0);
}

TEST_F(AiTaskSystem, TasksQueuedAfterAClearWhileLockedAllRunOnUnlock)
{
    Tasks().Lock(1);
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    // Clearing works under the lock as well and drops the first call, which is why two calls run
    // in the end and not three.
    Tasks().Clear();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    // This update happens under the lock, between queueing and unlocking: whatever the clear left
    // to tidy up must not take the two new tasks with it.
    Frames(1);
    Tasks().Unlock(1);
    Frames(1);
    EXPECT_EQ(Calls("Speak"), 2);
}

TEST_F(AiTaskSystem, IdleUntilACallIsAboutToStart)
{
    EXPECT_TRUE(Tasks().IsIdle());
    ASSERT_TRUE(Tasks().AddWaitTime(1.0f));
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    EXPECT_TRUE(Tasks().IsIdle());   // the call is behind a blocker
    Frames(12);
    Tasks().Clear();
    Frames(1);
    ASSERT_TRUE(Tasks().AddDo(false, 1, 1, (m_last = {Text("Speak")}).data()));
    // IsIdle changes something when it meets a ready call: the same question asked again at once,
    // with no update between, gets the other answer. An extra call, even for debugging, would
    // alter what the next caller sees.
    EXPECT_FALSE(Tasks().IsIdle());   // a ready call takes its one start
    EXPECT_TRUE(Tasks().IsIdle());
}

TEST_F(AiTaskSystem, TheScriptFunctionsQueueAndTheGlobalFlagsAnswer)
{
    const sslOBJ_REF& script = m_unit->GetSslObj();
    dsDATA result;
    dsDATA arguments[3] = {Text("MoveToPoint"), Text("wp1"), Text("")};
    // Queues the call and its wait, just as AddDo does when asked to wait.
    ASSERT_TRUE(script.CallFuncByName(dsSTRID("tDoWait"), arguments, 3, &result).IsOk());
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(Tasks().CountTasks(), 2);
    dsDATA flag[1] = {Text("alarm")};
    // The type of the argument picks the kind of wait: a text waits for a flag, a number for a
    // time. The zero time below is refused, so the count rises from 2 to 3 only.
    ASSERT_TRUE(script.CallFuncByName(dsSTRID("tWait"), flag, 1, &result).IsOk());
    EXPECT_TRUE(result.AsBool());
    dsDATA time[1] = {dsDATA::FromFloat(0.0f)};
    ASSERT_TRUE(script.CallFuncByName(dsSTRID("tWait"), time, 1, &result).IsOk());
    EXPECT_FALSE(result.AsBool());
    EXPECT_EQ(Tasks().CountTasks(), 3);
    dsDATA two[1] = {dsMakeIntData(2)};
    ASSERT_TRUE(script.CallFuncByName(dsSTRID("tLock"), two, 1, &result).IsOk());
    dsDATA one[1] = {dsMakeIntData(1)};
    ASSERT_TRUE(script.CallFuncByName(dsSTRID("tUnlock"), one, 1, &result).IsOk());
    EXPECT_EQ(Tasks().GetLockCount(), 1);
    ASSERT_TRUE(script.CallFuncByName(dsSTRID("tClear"), nullptr, 0, &result).IsOk());
    EXPECT_EQ(Tasks().CountTasks(), 0);

    aiSYSTEM* system = aiGetSystem();
    ASSERT_NE(system, nullptr);
    // The flags belong to the system and not to a unit, so their script functions are called on
    // the manager's object.
    const ai_test::MANAGER_OBJECT manager(*system);
    ASSERT_FALSE(manager.Get().IsNull());
    // The expectation inside names the function if the call itself fails, which keeps a missing
    // function apart from one that answers false.
    const auto call = [&](const char* function, const char* name) {
        dsDATA argument[1] = {Text(name)};
        dsDATA answer;
        EXPECT_TRUE(manager.Call(function, argument, 1, &answer)) << function;
        return answer.AsBool();
    };
    EXPECT_TRUE(call("tSetFlag", "alarm"));
    EXPECT_FALSE(call("tSetFlag", "alarm"));
    EXPECT_TRUE(call("tIsFlag", "alarm"));
    // Clearing a flag that was never set changes nothing and says so.
    EXPECT_FALSE(call("tClearFlag", "never_set_flag_name"));
    EXPECT_TRUE(call("tClearFlag", "alarm"));
    EXPECT_FALSE(call("tIsFlag", "alarm"));
}

}   // namespace
