// The script-system actor: terminations now and deferred, ids that are not
// running, the slot limit, the level script, the pause mode, "FindSslObj",
// the natives of "sslSys" and the shut-down.
#include "tests/scripts/script_side_test_support.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/gs_level.h"
#include "engine/os/os_log_output.h"
#include "engine/ssl/ssl_system.h"

using namespace script_side_test;

namespace {

// Drives the script-system actor through its calls, its messages and the natives of "sslSys".
// Scripts leave a trace in notes, and the tests compare that list to see which handlers ran and in
// what order. An immediate termination takes effect inside the call, while a deferred one is
// posted and needs frames to pass before it does. Slots and ids are reused, so much of the file
// checks that a request meant for one script cannot hit another. Level, pause and event handling
// are driven by sending the actor the messages the engine would send.
class SysActorTest : public ScriptSideTest {
protected:
    void SendModeChange(uint32_t previousMode, uint32_t newMode)
    {
        // The record lives on the stack, which works because the message is handled before
        // iaSendMessage returns. The header carries the tag and the full size of the record.
        iaMODE_CHANGE_DATA record{{iaMSG_DATA_TAG, 0, sizeof(iaMODE_CHANGE_DATA)}, previousMode, newMode};
        iaSendMessage(actor, iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&record), nullptr);
    }

    bool GlobalHeld() const { return (system->GetGlobalObject().GetFlags() & sslOBJ_HOLD_DELAYED) != 0; }
};

TEST_F(SysActorTest, TheActorIsStartedWithItsObjectAndPriority)
{
    EXPECT_TRUE(actor->GetFlags() & iaFLAG_STARTED);
    EXPECT_EQ(actor->GetUpdatePriority(), sslSYS_ACTOR_PRIORITY);
    const sslOBJ_REF sys = system->FindObject("sslSys");
    ASSERT_FALSE(sys.IsNull());
    EXPECT_EQ(sys, actor->GetSysObject());
    // The object's native pointer is the actor itself, which is how the natives of "sslSys" get
    // from the script object to it.
    EXPECT_EQ(sys.GetNative(), static_cast<void*>(actor));
    for (const char* name : {"StartScript", "StartScriptArgs", "TermScript"})
        EXPECT_TRUE(sys.HasFunc(dsSTRID(name))) << name;
}

TEST_F(SysActorTest, DeferredTerminationRunsOnTermWhenTheMessageArrives)
{
    const int32_t id = actor->StartScript(dsSTRING("noter"), nullptr);
    ASSERT_EQ(notes, (std::vector<std::string>{"init 0"}));
    const sslOBJ_REF object = actor->GetScriptObject(id);

    // False defers the termination: the call only posts a request.
    actor->TermScript(id, false);
    // Returned before anything happened.
    EXPECT_TRUE(actor->IsRunning(id));
    EXPECT_FALSE(object.IsDead());
    EXPECT_EQ(notes.size(), 1u);

    // Posted now, delivered at the start of the next frame.
    RunFrame();
    RunFrame();
    EXPECT_EQ(notes, (std::vector<std::string>{"init 0", "term 0"}));
    EXPECT_FALSE(actor->IsRunning(id));
    EXPECT_TRUE(object.IsDead());
    EXPECT_TRUE(actor->GetScriptObject(id).IsNull());
}

TEST_F(SysActorTest, ScriptsTerminateThroughSslSys)
{
    const int32_t id = actor->StartScript(dsSTRING("noter"), nullptr);
    const sslOBJ_REF sys = actor->GetSysObject();
    // With true the script has ended when the call returns; no frame is run before the checks.
    Call(sys, "TermScript", {dsDATA(id), dsDATA(true)});
    EXPECT_FALSE(actor->IsRunning(id));
    EXPECT_EQ(notes, (std::vector<std::string>{"init 0", "term 0"}));

    const dsDATA started = Call(sys, "StartScript", {Str("noter")});
    // The slot is free again, so the script-side start receives the same id.
    EXPECT_EQ(started.AsInt(), id);
    Call(sys, "TermScript", {dsDATA(id), dsDATA(false)});
    EXPECT_TRUE(actor->IsRunning(id));
    RunFrame();
    RunFrame();
    EXPECT_FALSE(actor->IsRunning(id));
}

TEST_F(SysActorTest, IdsThatAreNotRunningAreIgnored)
{
    const int32_t running = actor->StartScript(dsSTRING("noter"), nullptr);
    const int32_t ended = actor->StartScript(dsSTRING("noter"), nullptr);
    actor->TermScriptNow(ended);
    notes.clear();

    // Here the running script has id 0 and the ended one id 1, so 2 was never given out. The
    // values further on go up to 1 << 30, so an id must be checked against the table before it is
    // used as an index.
    for (const int32_t id : {-1, ended, 2, 511, 512, 16383, 16384, 1 << 30}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(actor->GetScriptObject(id).IsNull());
        actor->TermScriptNow(id);
        actor->TermScript(id, true);
        actor->TermScript(id, false);
    }
    // Even the deferred requests left nothing in the queue: an id that is not running is dropped
    // before anything is posted.
    EXPECT_EQ(iaMANAGER::Get().GetQueuedCount(), 0);
    RunFrame();
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(actor->IsRunning(running));
    EXPECT_EQ(actor->GetRunningCount(), 1);
}

TEST_F(SysActorTest, APostedTerminationFindsNothingAfterAnImmediateOne)
{
    const int32_t id = actor->StartScript(dsSTRING("noter"), nullptr);
    // The order matters: the request is already in the queue when the immediate call frees the
    // slot.
    actor->TermScript(id, false);
    actor->TermScript(id, true);
    EXPECT_FALSE(actor->IsRunning(id));
    // The freed id goes to the next script; the posted request was for the
    // earlier one and must leave this one running.
    const int32_t reused = actor->StartScript(dsSTRING("noter"), nullptr);
    ASSERT_EQ(reused, id);
    notes.clear();
    RunFrame();
    RunFrame();
    EXPECT_TRUE(notes.empty());
    // The id alone cannot tell the two starts apart, so the handler has to match more than the id
    // when the request arrives.
    EXPECT_TRUE(actor->IsRunning(reused));
}

TEST_F(SysActorTest, TerminationRecordsAreCheckedBeforeUse)
{
    const int32_t id = actor->StartScript(dsSTRING("noter"), nullptr);
    // The smallest usable record: the common header with the id right behind it.
    struct SHORT_RECORD {
        iaMSG_DATA_HEADER header;
        int32_t id;
    };
    // Not a record, or too short to hold an id: ignored.
    SHORT_RECORD wrongTag{{0x41, 0, sizeof(SHORT_RECORD)}, id};
    // The tag is right, but the stated size ends with the header. Reading an id from it would go
    // past the record.
    iaMSG_DATA_HEADER headOnly{iaMSG_DATA_TAG, 0, sizeof(iaMSG_DATA_HEADER)};
    iaSendMessage(actor, sslMSG_TERM_SCRIPT, reinterpret_cast<intptr_t>(&wrongTag), nullptr);
    iaSendMessage(actor, sslMSG_TERM_SCRIPT, reinterpret_cast<intptr_t>(&headOnly), nullptr);
    // A message without a record must not be dereferenced.
    iaSendMessage(actor, sslMSG_TERM_SCRIPT, 0, nullptr);
    EXPECT_TRUE(actor->IsRunning(id));
    // The record {0x40, 8, id} without a start number ends a running id.
    SHORT_RECORD plain{{iaMSG_DATA_TAG, 0, sizeof(SHORT_RECORD)}, id};
    iaSendMessage(actor, sslMSG_TERM_SCRIPT, reinterpret_cast<intptr_t>(&plain), nullptr);
    EXPECT_FALSE(actor->IsRunning(id));
    EXPECT_EQ(notes, (std::vector<std::string>{"init 0", "term 0"}));
}

TEST_F(SysActorTest, TerminationRequestsDuringTerminationDoNotRepeatIt)
{
    const int32_t id = actor->StartScript(dsSTRING("selfterm"), nullptr);
    actor->TermScriptNow(id);
    // Exactly one "term" shows that a request made while the termination is under way does not run
    // "OnTerm" a second time.
    EXPECT_EQ(notes, (std::vector<std::string>{"term"}));
    EXPECT_FALSE(actor->IsRunning(id));

    // "OnInit" ending its own script: the start still answers the id, which
    // is no longer running.
    notes.clear();
    const int32_t gone = actor->StartScript(dsSTRING("initterm"), nullptr);
    EXPECT_GE(gone, 0);
    // "after" follows "term": the termination runs nested inside "OnInit", which then continues to
    // its end. The start therefore has to cope with a script that is already gone when "OnInit"
    // returns.
    EXPECT_EQ(notes, (std::vector<std::string>{"init", "term", "after"}));
    EXPECT_FALSE(actor->IsRunning(gone));
    EXPECT_EQ(actor->GetRunningCount(), 0);
}

// The hook is a plain function without a context argument, so the lines are collected in a
// variable at namespace scope and cleared before each case.
std::vector<std::string> g_errors;
// A null text is kept as an empty line, because a std::string must not be built from a null
// pointer.
void KeepError(const char* text) { g_errors.push_back(text ? text : ""); }

// A record that does not parse, or whose script text does not compile, does
// not start: nothing runs, the id goes back, and the error output names the
// file, the line in it and the message.
TEST_F(SysActorTest, AScriptThatDoesNotCompileDoesNotStartAndSaysWhy)
{
    struct CASE {
        const char* name;
        const char* error;
    };
    // The expected texts are beginnings of the error line. The first gives the whole message, the
    // second only the file and the line.
    const CASE cases[] = {
        {"broken", "broken.ssl:8: unexpected token ':=', while parsing r-value\n"},
        {"broken_record", "broken_record.ssl(4): "},
    };
    const osOUTPUT_HOOK previous = osSetErrorOutputHook(&KeepError);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        g_errors.clear();
        EXPECT_EQ(actor->StartScript(dsSTRING(c.name), nullptr), -1);
        ASSERT_EQ(g_errors.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(g_errors[0].rfind(c.error, 0), 0u) << g_errors[0];
        EXPECT_TRUE(system->FindObject("broken").IsNull());
    }
    // The former hook is put back before the last start, so errors from there on go where they
    // went before.
    osSetErrorOutputHook(previous);
    EXPECT_TRUE(notes.empty());
    // The slot was given back: the next script takes the first id.
    EXPECT_EQ(actor->StartScript(dsSTRING("noter"), nullptr), 0);
}

TEST_F(SysActorTest, MoreScriptsThanTheTableHoldsAreRefused)
{
    // "ssl_base" is enough to fill a slot. On an empty table the ids come in order, so the start
    // number i must get id i.
    for (int32_t i = 0; i < sslSCRIPT_SLOTS::kMaxSlots; ++i)
        ASSERT_EQ(actor->StartScript(dsSTRING("ssl_base"), nullptr), i);
    const int objects = system->GetObjectCount();
    EXPECT_EQ(actor->StartScript(dsSTRING("ssl_base"), nullptr), -1);
    // The refused start must leave no script object behind.
    EXPECT_EQ(system->GetObjectCount(), objects);
    // This frees a single slot in the middle of a full table, so 700 is the only id the next start
    // can get.
    actor->TermScriptNow(700);
    EXPECT_EQ(actor->StartScript(dsSTRING("ssl_base"), nullptr), 700);
}

TEST_F(SysActorTest, TheLevelScriptCompilesOnceAndRunsAtEveryLevelStart)
{
    // The level name is global state that shows up in the log line, so it is set before the start
    // message is sent.
    gsSetCurrentLevelName("first");
    sslSetLogCallback(&CaptureLog);
    iaSendMessage(actor, iaMSG_LEVEL_STARTED, 0, nullptr);
    gsSetCurrentLevelName("second");
    iaSendMessage(actor, iaMSG_LEVEL_ENDED, 0, nullptr);
    iaSendMessage(actor, iaMSG_LEVEL_STARTED, 0, nullptr);
    // Cleared again because the name would otherwise outlive this test.
    gsSetCurrentLevelName("");

    // One read for two level starts, while the notes show that the script ran both times: the
    // compiled form is kept and only run again.
    EXPECT_EQ(files.Reads("global.ssl"), 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"level 1", "level 2"}));
    EXPECT_EQ(logLines,
              (std::vector<std::string>{"", "   - New level started first -", "", "", "   - Level terminated -", "", "",
                                        "   - New level started second -", ""}));
}

TEST_F(SysActorTest, TheLevelEndCancelsPendingDelayedCalls)
{
    const sslOBJ_REF global = system->GetGlobalObject();
    // "ping() : 0" is a delayed call. Even with a delay of 0 it does not run inside "later" but
    // waits for the update in the next frame, which leaves time to cancel it.
    ASSERT_EQ(global
                  .ParseScript("var pings : int\n"
                               "func ping\n  pings := pings + 1\nend\n"
                               "func later\n  ping() : 0\nend\n",
                               "test")
                  .code,
              0);
    global.SetAcceptsDelayed(true);
    Call(global, "later");
    // The level end comes between queueing the call and the frame that would run it.
    iaSendMessage(actor, iaMSG_LEVEL_ENDED, 0, nullptr);
    RunFrame();
    EXPECT_EQ(Var(global, "pings").AsInt(), 0);

    // Without a level end the frame's update runs it.
    Call(global, "later");
    RunFrame();
    // The result is 1 and not 2, so the cancelled call did not come back with the second one.
    EXPECT_EQ(Var(global, "pings").AsInt(), 1);
}

TEST_F(SysActorTest, ThePauseModeHoldsTheGlobalObjectsDelayedCalls)
{
    const uint32_t pause = 0x2;
    const uint32_t menu = 0x8;
    struct STEP {
        uint32_t previousMode;
        uint32_t newMode;
        bool heldAfter;
    };
    // The steps run on the same actor, so the held state carries over from row to row. In the
    // third row the pause bit is in both modes, so nothing is switched, and true is expected only
    // because the second row set the hold.
    const STEP steps[] = {
        {0, menu, false},              // another bit: nothing changes
        {menu, menu | pause, true},    // pause appears
        {pause, pause | menu, true},   // pause stays
        {pause | menu, menu, false},   // pause goes
        {0, pause, true},
        {pause, 0, false},
        {0, menu, false},
    };
    // Only a change of the pause bit may switch the hold. From 0 to menu it stays off, from menu
    // to menu | pause it goes on, and from pause | menu to menu it goes off.
    for (const STEP& step : steps) {
        SCOPED_TRACE(testing::Message() << step.previousMode << " -> " << step.newMode);
        SendModeChange(step.previousMode, step.newMode);
        EXPECT_EQ(GlobalHeld(), step.heldAfter);
    }
}

TEST_F(SysActorTest, FindSslObjFindsNamedObjects)
{
    const sslOBJ_REF global = system->GetGlobalObject();
    const dsDATA found = Call(global, "FindSslObj", {Str("sslSys")});
    EXPECT_EQ(dsDataToSslRef(found), actor->GetSysObject());
    const dsDATA missing = Call(global, "FindSslObj", {Str("nobody")});
    // A miss still gives a value of the object type, holding a null reference, so callers can
    // convert it like a hit.
    EXPECT_EQ(missing.GetType(), &dsGetSslObjectType());
    EXPECT_TRUE(dsDataToSslRef(missing).IsNull());
}

TEST_F(SysActorTest, NativesCalledWithoutTheirArgumentsDoNothing)
{
    const sslOBJ_REF sys = actor->GetSysObject();
    const int32_t id = actor->StartScript(dsSTRING("noter"), nullptr);
    notes.clear();
    const struct {
        const char* name;
        int given;
    } cases[] = {{"StartScript", 0}, {"StartScriptArgs", 0}, {"TermScript", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The array holds a value although the count given is 0, so a native that looked at the
        // array and not at the count would act on "noter" by mistake.
        dsDATA arguments[1] = {Str("noter")};
        dsDATA result;
        const int member = sys.GetClass().FindMember(dsSTRID(c.name));
        ASSERT_GE(member, 0);
        // A refused call is reported by a result code other than 0; the checks after the loop show
        // that no script was started or ended.
        EXPECT_NE(sys.CallFuncByIdx(member, arguments, c.given, &result).code, 0);
    }
    RunFrame();
    RunFrame();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(actor->GetRunningCount(), 1);
    EXPECT_TRUE(actor->IsRunning(id));

    // "isImmediate" defaults to false: one argument posts the termination.
    dsDATA idOnly[1] = {dsDATA(id)};
    dsDATA result;
    EXPECT_EQ(sys.CallFuncByIdx(sys.GetClass().FindMember(dsSTRID("TermScript")), idOnly, 1, &result).code, 0);
    EXPECT_TRUE(actor->IsRunning(id));
    RunFrame();
    RunFrame();
    EXPECT_FALSE(actor->IsRunning(id));
}

TEST_F(SysActorTest, ShutDownDeletesRunningScriptsWithoutOnTerm)
{
    actor->StartScript(dsSTRING("noter"), nullptr);
    actor->StartScript(dsSTRING("noter"), nullptr);
    const sslOBJ_REF object = actor->GetScriptObject(1);
    // Drops the lines written by "OnInit", so anything found after the shut-down would come from
    // "OnTerm".
    notes.clear();
    sslSetLogCallback(&CaptureLog);
    ShutDown();
    EXPECT_TRUE(notes.empty());
    // The reference is still held after the system is gone and must report the object as dead.
    EXPECT_TRUE(object.IsDead());
    // The actor, the loader and the registry can no longer be reached through their global
    // getters.
    EXPECT_EQ(sslGetSysActor(), nullptr);
    EXPECT_EQ(sslGetPSLoader(), nullptr);
    EXPECT_EQ(sslGetGsclsBrand(), nullptr);
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.back().find("still active on sslSystem::Term"), std::string::npos) << logLines.back();
    // The manager destroys the removed actor at its next purge.
    iaMANAGER::Get().Purge();
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
}

}   // namespace

// A running script receives the global events its class declares, with the
// event's parameters; one that ended receives nothing more, and the event is
// subscribed once however many scripts declare it.
TEST_F(SysActorTest, RunningScriptsReceiveTheGlobalEventsTheyDeclare)
{
    // The answer tells whether this call made the event manager. Only then may the test destroy it
    // at the end.
    const bool created = dsEVENT_MGR::Create();
    const int32_t first = actor->StartScript(dsSTRING("listener"), nullptr);
    const int32_t second = actor->StartScript(dsSTRING("listener"), nullptr);
    const int32_t other = actor->StartScript(dsSTRING("noter"), nullptr);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(other, 0);
    // Two running listeners share one subscription, so the actor has to pass each event on to
    // every script that declares it.
    EXPECT_EQ(actor->GetGlobalEvents().GetSubscriptionCount(), 1);
    notes.clear();
    const int32_t ping = dsEVENT_MGR::RegisterEventByText("OnPing");
    dsFIXED_PARAM_LIST<1> params;
    // The parameter is identified by its name, "text", and its value comes back at the end of each
    // note.
    params.Add(dsSTRID("text"), dsDATA::FromString("a"));
    dsEVENT_MGR::FireEvent(ping, &params);
    dsEVENT_MGR::ProcessEvents();
    // Each listener hears the event once, in the order of their starts, and "noter", which does
    // not declare it, adds nothing.
    EXPECT_EQ(notes, (std::vector<std::string>{"ping " + std::to_string(first) + " a",
                                               "ping " + std::to_string(second) + " a"}));

    actor->TermScriptNow(first);
    notes.clear();
    dsEVENT_MGR::FireEvent(ping, &params);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(notes, (std::vector<std::string>{"ping " + std::to_string(second) + " a"}));
    // The remaining scripts end while the event manager still exists, before it may be destroyed
    // below.
    actor->TerminateAll();
    if (created)
        dsEVENT_MGR::Destroy();
}
