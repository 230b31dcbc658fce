// The actor object: creation by class name from code and scripts, its
// messages while levels run and stop, locks, state bits, names,
// termination, suspension and the walk over the manager's actors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/actor/ia_actor_test_support.h"

namespace {

using actor_test::gCounts;
using actor_test::IaActorTest;

// The script class every test actor has: counters of its events and of two
// functions that delayed calls run.
const char kScript[] = "#ssl_begin\n"
                       "var locked : int\n"
                       "var unlocked : int\n"
                       "var initLevel : int\n"
                       "var updates : int\n"
                       "var marks : int\n"
                       "var hides : int\n"
                       "override event OnLocked\n  locked := locked + 1\nend\n"
                       "override event OnUnlocked\n  unlocked := unlocked + 1\nend\n"
                       "override event OnInitLevel\n  initLevel := initLevel + 1\nend\n"
                       "func Mark\n  marks := marks + 1\nend\n"
                       "func Hide\n  hides := hides + 1\nend\n"
                       "func Arm\n  Mark() : 0.1\n  Hide() : 0.1\nend\n"
                       "#ssl_end\n";

// Fixture behind the tests here. It registers four actor classes from data, and a test that needs
// another variant derives it in its own body.
class IaActor : public IaActorTest {
protected:
    // The base set-up has to run before the derivations, and "probe" has to come before "locker"
    // and "early", which name it as their parent and so take over its script and its property.
    void SetUp() override
    {
        IaActorTest::SetUp();
        // The one t_count property makes each update step of a "probe" visible in gCounts. The
        // script variables show its events separately, so a test can tell a missed property update
        // from a missed event.
        Derive("probe", "iactor", std::string(kScript) + "properties {\n counter {\n  type = \"t_count\"\n }\n}\n");
        // With a limit of 1 a second lock leaves the count where it is, which the lock test relies
        // on.
        Derive("locker", "probe", "IACTIVE {\n maxLocks = 1\n}");
        Derive("early", "probe", "priority = 40");
        // Derived straight from "iactor", so it has none of the script counters. Its property
        // refuses initialisation, which makes a start fail after the actor itself has been
        // created.
        Derive("failing", "iactor", "properties {\n bad {\n  type = \"t_count\"\n  initOk = false\n }\n}\n");
    }
};

TEST_F(IaActor, CreatesByClassNameInAnyLetterCase)
{
    struct CASE {
        const char* name;
        const char* cls;   // null: none is made
    };
    // The lookup ignores case, but the actor reports the registered spelling: "PROBE" gives an
    // actor whose class name reads "probe". An unknown name and an empty one both give null.
    const CASE cases[] = {
        {"probe", "probe"}, {"PROBE", "probe"}, {"Early", "early"}, {"nothing", nullptr}, {"", nullptr}};
    for (const CASE& c : cases) {
        iaIACTOR* actor = iaCreateActorByClass(c.name);
        if (!c.cls) {
            EXPECT_EQ(actor, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(actor, nullptr) << c.name;
        EXPECT_EQ(std::string(actor->ClassNameText().CStr()), c.cls);
        EXPECT_FALSE(actor->GetFlags() & iaFLAG_STARTED);   // not started
        // An actor that was never started still belongs to the caller, so it is deleted here. The
        // object count of 0 at the end confirms that creation alone enters nothing in the manager.
        delete actor;
    }
    EXPECT_EQ(iaCreateActorByClass(nullptr), nullptr);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
}

TEST_F(IaActor, TheClassPriorityPlacesTheActorAtItsFirstFlush)
{
    iaIACTOR* actor = Start("early", "e");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetUpdatePriority(), 40);
    // The sort key is read only after the flush, because that is when the actor gets its place.
    // For the class priority 40 the key is 400, ten times the priority.
    iaMANAGER::Get().Flush();
    EXPECT_EQ(actor->GetSortKey(), 400);
}

TEST_F(IaActor, CreateIAFromScripts)
{
    const sslOBJ_REF global = sys->GetGlobalObject();
    struct CASE {
        const char* cls;
        bool made;
    };
    // The two refusals happen at different stages: "no_such_class" never yields an actor, while
    // "failing" yields one whose start is then refused. The script sees a null object for both.
    const CASE cases[] = {{"PrObE", true}, {"no_such_class", false}, {"failing", false}};
    for (const CASE& c : cases) {
        dsDATA args[2] = {dsDATA::FromString(dsSTRING(c.cls)), dsDATA::FromString(dsSTRING("scripted"))};
        dsDATA result;
        // Both counts are taken afresh for each case, since the actor made by the first case stays
        // in the manager and would upset a count taken once before the loop.
        const int before = iaMANAGER::Get().GetObjectCount();
        const int liveBefore = sys->GetObjectCount();
        ASSERT_TRUE(global.CallFuncByName(dsSTRID("CreateIA"), args, 2, &result).IsOk()) << c.cls;
        const sslOBJ_REF object = dsDataToSslRef(result);
        if (!c.made) {
            EXPECT_TRUE(object.IsNull()) << c.cls;
            EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), before) << c.cls;
            // A refused start takes the actor's script object with it.
            EXPECT_EQ(sys->GetObjectCount(), liveBefore) << c.cls;
            continue;
        }
        ASSERT_FALSE(object.IsNull());
        EXPECT_EQ(std::string(object.GetName().CStr()), "scripted");
        // The script object carries its actor as an untyped native pointer. The cast is unchecked,
        // so it holds only because CreateIA makes objects of iaIACTOR or a class derived from it.
        auto* actor = static_cast<iaIACTOR*>(object.GetNative());
        ASSERT_NE(actor, nullptr);
        EXPECT_TRUE(actor->GetFlags() & iaFLAG_BUCKETED);
        EXPECT_EQ(std::string(actor->GetName().CStr()), "scripted");
        // The script reaches the actor's methods.
        dsDATA name;
        ASSERT_TRUE(object.CallFuncByName(dsSTRID("Name"), nullptr, 0, &name).IsOk());
        dsSTRING text;
        name.GetString(text, dsCONV_EXPLICIT);
        EXPECT_EQ(std::string(text.CStr()), "scripted");
    }
}

TEST_F(IaActor, WithoutARunningLevelNothingIsUpdated)
{
    iaIACTOR* actor = Start("probe", "p");
    ASSERT_NE(actor, nullptr);
    RunFrame();
    iaSendMessage(actor, iaMSG_UPDATE, 0, nullptr);
    EXPECT_EQ(gCounts.preUpdate + gCounts.update + gCounts.postUpdate, 0);
    actor->LockLocal();   // an event pending for the next update
    RunFrame();
    // The lock event is held back, not dropped: it stays pending through the frame without a
    // level, and the first frame with one raises it exactly once.
    EXPECT_EQ(IntVar(*actor, "locked"), 0);

    StartLevel();
    RunFrame();
    // A count of exactly 1 also shows that the earlier frames and the sent message left nothing
    // behind to be caught up on.
    EXPECT_EQ(gCounts.preUpdate, 1);
    EXPECT_EQ(gCounts.update, 1);
    EXPECT_EQ(gCounts.postUpdate, 1);
    EXPECT_EQ(IntVar(*actor, "locked"), 1);
    EXPECT_EQ(IntVar(*actor, "initLevel"), 1);
    // The second frame shows that OnInitLevel belongs to the first update after the level start
    // and is not raised by later ones.
    RunFrame();
    EXPECT_EQ(IntVar(*actor, "initLevel"), 1);
}

// The update pass hands an actor its update in one call, skipping the
// steps when none would do a thing; a sent message 1000 goes through the
// three handlers. Both do the same, with properties ("probe") and without
// ("bare"), whose update is skipped until something is pending.
TEST_F(IaActor, TheUpdatePassDoesWhatASentUpdateDoes)
{
    // Same script as "probe" but no property, so gCounts has to stay at 0 for it. Its updates can
    // be seen only through the script variables, the state bits and the pending events.
    Derive("bare", "iactor", kScript);
    struct WAY {
        const char* name;
        void (*update)(iaIACTOR*);
    };
    const WAY ways[] = {{"sent", [](iaIACTOR* actor) { iaSendMessage(actor, iaMSG_UPDATE, 0, nullptr); }},
                        {"delivered", [](iaIACTOR* actor) { actor->DeliverUpdate(); }}};
    for (const char* cls : {"probe", "bare"}) {
        // Expected property calls for one effective update: 1 for "probe", 0 for "bare". The
        // checks below multiply it by the number of updates so far.
        const int counted = std::string(cls) == "probe" ? 1 : 0;
        for (const WAY& way : ways) {
            const std::string what = std::string(cls) + " " + way.name;
            gCounts = {};
            // The previous round leaves the level state set, so it is cleared before the part that
            // expects updates to do nothing.
            apClearState(APP_LEVEL_RUNNING);
            iaIACTOR* actor = Start(cls, way.name);
            ASSERT_NE(actor, nullptr) << what;
            way.update(actor);    // idle, no level: nothing
            actor->LockLocal();   // "OnLocked" pending for the next update
            actor->GetStateBits().Set(3);
            way.update(actor);   // no level runs: nothing
            EXPECT_EQ(gCounts.preUpdate + gCounts.update + gCounts.postUpdate, 0) << what;
            // A refused update must not clear state bits either. Otherwise a bit set before the
            // level runs would be lost before any update could see it.
            EXPECT_TRUE(actor->GetStateBits().Test(3)) << what;
            EXPECT_EQ(IntVar(*actor, "locked"), 0) << what;

            apSetState(APP_LEVEL_RUNNING);
            way.update(actor);
            EXPECT_EQ(gCounts.preUpdate, counted) << what;
            EXPECT_EQ(gCounts.update, counted) << what;
            EXPECT_EQ(gCounts.postUpdate, counted) << what;
            EXPECT_EQ(IntVar(*actor, "locked"), 1) << what;
            EXPECT_FALSE(actor->GetStateBits().Any()) << what;
            EXPECT_EQ(actor->GetPendingEvents(), 0u) << what;
            // Idle again; the next state bit is still cleared after the update.
            way.update(actor);
            // The bit is set on an actor with nothing else pending. For "bare" this is the case
            // where skipping the update altogether would leave the bit standing.
            actor->GetStateBits().Set(5);
            way.update(actor);
            EXPECT_FALSE(actor->GetStateBits().Any()) << what;
            // Three updates have run with the level on: the one that raised OnLocked, the idle one
            // and the one that cleared bit 5. That gives 3 for "probe" and 0 for "bare".
            EXPECT_EQ(gCounts.update, 3 * counted) << what;

            actor->Terminate(0);   // termination queued: refused either way
            way.update(actor);
            EXPECT_EQ(gCounts.update, 3 * counted) << what;
        }
    }
}

// An actor class with its own Update gets it every frame even when the
// actor has nothing else to do.
TEST_F(IaActor, AnActorClassWithItsOwnUpdateIsNeverSkipped)
{
    // The actor has no property, script event or state bit that would call for an update, so the
    // override alone must keep it from being skipped.
    struct OWN_UPDATE : iaIACTOR {
        void Update() override { ++updates; }
        int updates = 0;
    };
    auto* actor = new OWN_UPDATE;
    // A successful start hands the actor to the manager, which is why the test doesn't delete it.
    // After a refused start the caller still has to.
    ASSERT_TRUE(iaMANAGER::Get().StartObject(actor, 0));
    StartLevel();
    RunFrame();
    RunFrame();
    EXPECT_EQ(actor->updates, 2);
}

// A class registered with updateThroughHandlers gets the update message
// through its own handlers (and still its Update, properties and events, as
// the base handlers do); one registered without it is updated in one call
// and its handlers never see message 1000.
struct COUNTING_HANDLERS : iaIACTOR {
    // The three overrides count message 1000 only and forward every message to the base. Without
    // the forwarding the actor would lose the base handling of the other messages as well as its
    // update.
    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == iaMSG_UPDATE)
            ++pre;
        return iaIACTOR::PreMessage(id, data, sender);
    }
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == iaMSG_UPDATE)
            ++handled;
        return iaIACTOR::DefaultMessage(id, data, sender);
    }
    void PostMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == iaMSG_UPDATE)
            ++post;
        iaIACTOR::PostMessage(id, data, sender);
    }
    int pre = 0;
    int handled = 0;
    int post = 0;
};

TEST_F(IaActor, AClassThatHandlesTheUpdateMessageGetsItThroughItsHandlers)
{
    static dsCLASS_MASK mask;
    // Both registrations use the same factory and so make the same C++ type. The flag on the entry
    // is the only difference that can explain different handler counts. The cast is needed because
    // the flag is a member of BRAND_KIND_ENTRY.
    auto* entry = dynamic_cast<BRAND_KIND_ENTRY*>(
        BrandRegisterKindClass(brand, "t_handles_update", "iactor", &BrandCreateDesc<iactor>, &BrandCopyDesc<iactor>,
                               &iaCreateActorObject<COUNTING_HANDLERS>, mask, &iactor::ClassMask()));
    ASSERT_NE(entry, nullptr);
    entry->updateThroughHandlers = true;
    ASSERT_NE(BrandRegisterKindClass(brand, "t_updates_in_one_call", "iactor", &BrandCreateDesc<iactor>,
                                     &BrandCopyDesc<iactor>, &iaCreateActorObject<COUNTING_HANDLERS>, mask,
                                     &iactor::ClassMask()),
              nullptr);
    // A class derived from data keeps its parent's way.
    Derive("t_handles_update_child", "t_handles_update",
           std::string(kScript) + "properties {\n counter {\n  type = \"t_count\"\n }\n}\n");

    struct CASE {
        const char* cls;
        int messages;   // per frame
    };
    // Over the three frames run below, 1 message a frame gives 3 calls of each handler, and 0
    // gives none.
    const CASE cases[] = {{"t_handles_update", 1}, {"t_handles_update_child", 1}, {"t_updates_in_one_call", 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cls);
        gCounts = {};
        // The cast also checks the factory: for "t_handles_update_child", a class known only from
        // data, it succeeds only if the actor was made with the parent's C++ type.
        auto* actor = dynamic_cast<COUNTING_HANDLERS*>(Start(c.cls, c.cls));
        ASSERT_NE(actor, nullptr);
        StartLevel();
        RunFrame();
        RunFrame();
        RunFrame();
        EXPECT_EQ(actor->pre, 3 * c.messages);
        EXPECT_EQ(actor->handled, 3 * c.messages);
        EXPECT_EQ(actor->post, 3 * c.messages);
        // Only this class has a t_count property, so gCounts can show the base handlers' work for
        // it alone.
        if (std::string(c.cls) == "t_handles_update_child") {
            EXPECT_EQ(gCounts.preUpdate, 3);   // the base handlers' work is done as well
            EXPECT_EQ(gCounts.update, 3);
            EXPECT_EQ(gCounts.postUpdate, 3);
        }
        // Each case removes its actor and ends the level, so that the next one starts with a fresh
        // level and its frames don't update the earlier actor. The pointer must not be used after
        // this.
        iaMANAGER::Get().RemoveObject(actor, nullptr);
        apClearState(APP_LEVEL_RUNNING);
    }
}

TEST_F(IaActor, LocksCountWithinTheLimitsAndRaiseTheirEvents)
{
    iaIACTOR* actor = Start("locker", "l");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    RunFrame();
    std::vector<int> counts;
    // The count goes 1, 1, 0, -1: the second lock is stopped by maxLocks = 1, the first unlock
    // frees the actor, and the second goes below zero, so zero is no lower limit.
    actor->Lock();
    counts.push_back(actor->GetLockCount());
    actor->Lock();
    counts.push_back(actor->GetLockCount());
    EXPECT_EQ(IntVar(*actor, "locked"), 0);   // raised at the next update
    EXPECT_TRUE(actor->IsLocked());
    actor->Unlock();
    counts.push_back(actor->GetLockCount());
    EXPECT_EQ(IntVar(*actor, "unlocked"), 1);   // at once
    actor->Unlock();
    counts.push_back(actor->GetLockCount());
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 0, -1}));
    // Going from 0 to -1 raises no second OnUnlocked, because the actor was already unlocked.
    EXPECT_EQ(IntVar(*actor, "unlocked"), 1);
    // OnLocked still arrives although the actor has been unlocked in the meantime, and only once
    // for two lock calls. The second frame shows that it isn't repeated.
    RunFrame();
    RunFrame();
    EXPECT_EQ(IntVar(*actor, "locked"), 1);
}

TEST_F(IaActor, LevelStartResetsTheLockCount)
{
    Derive("held", "probe", "IACTIVE {\n nmbLocks = 2\n}");
    iaIACTOR* actor = Start("held", "h");
    ASSERT_NE(actor, nullptr);
    // Moves the count by one before the level starts, so that the 2 read afterwards has to come
    // from the reset to nmbLocks.
    actor->UnlockLocal();
    StartLevel();
    EXPECT_EQ(actor->GetLockCount(), 2);
    RunFrame();
    EXPECT_EQ(IntVar(*actor, "locked"), 0);   // no event for the reset
}

TEST_F(IaActor, NamesAndKinds)
{
    iaIACTOR* actor = Start("locker", "door_03");
    ASSERT_NE(actor, nullptr);
    struct CASE {
        const char* text;
        bool is;
    };
    // The text is matched as a prefix, with letter case. "door" fits "door_03" and the empty text
    // fits any name, but "door_031" is longer than the name and fails. Creation by class name, in
    // contrast, ignores case.
    const CASE names[] = {{"door", true}, {"", true}, {"door_03", true}, {"door_031", false}, {"Door", false}};
    for (const CASE& c : names)
        EXPECT_EQ(actor->IsName(c.text), c.is) << c.text;
    // "locker" adds no script of its own, so no script class has its name.
    const CASE kinds[] = {{"", true},        {"probe", true},  {"iactor", true},
                          {"locker", false}, {"early", false}, {"none", false}};
    for (const CASE& c : kinds)
        EXPECT_EQ(actor->IsKindOf(c.text), c.is) << c.text;
}

TEST_F(IaActor, StartStateLastsUntilTheEndOfTheNextUpdate)
{
    iaIACTOR* actor = Start("probe", "s");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    EXPECT_TRUE(actor->TestStateBit("START"));
    RunFrame();
    EXPECT_FALSE(actor->TestStateBit("START"));
    // A bit set by hand follows the same rule as the one from the level start: it can be read
    // until an update has run, and that update clears it.
    actor->SetStateBit("START");
    EXPECT_TRUE(actor->TestStateBit("START"));
    RunFrame();
    EXPECT_FALSE(actor->GetStateBits().Any());
}

TEST_F(IaActor, TerminateEndsTheActorAtTheStartOfTheNextFrame)
{
    iaIACTOR* actor = Start("probe", "t");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    RunFrame();
    // This handle outlives the actor, which lets the test watch the script object die and read a
    // null native pointer from it once the actor has been purged.
    const sslOBJ_REF object = actor->GetSslObj();
    // The callback asks for termination while the frame is running. Even with a delay of 0 the
    // actor survives this frame, so code later in the same frame can still use it.
    RunFrame([&] {
        actor->Terminate(0.0f);
        EXPECT_FALSE(object.IsDead());   // not at once
    });
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 1);
    EXPECT_FALSE(object.IsDead());
    RunFrame();   // delivered at its start, removed
    EXPECT_TRUE(object.IsDead());
    RunFrame();   // purged
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
    EXPECT_EQ(object.GetNative(), nullptr);
}

TEST_F(IaActor, DelayedTerminationCountsOnlyUnsuspendedTime)
{
    iaIACTOR* actor = Start("probe", "t");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    gsFRAME::SetFrameTime(0.5f);
    // Suspended before the delay is set, so none of the next ten frames counts. They add up to 5.0
    // s, twice the delay of 2.5 s, and the actor must still be there.
    actor->DoSuspend(true);
    actor->Terminate(2.5f);
    for (int i = 0; i < 10; ++i)
        RunFrame();
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 1);
    actor->DoSuspend(false);
    // At 0.5 s a frame the delay takes five unsuspended frames. Four make 2.0 s, so the actor
    // isn't terminating yet. The fifth delivers the termination and the sixth lets the manager
    // purge the actor.
    for (int i = 0; i < 4; ++i)
        RunFrame();
    EXPECT_FALSE(actor->GetFlags() & iaFLAG_TERMINATING);   // 2.0 s so far
    RunFrame();                                             // 2.5 s: delivered
    RunFrame();
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
}

TEST_F(IaActor, SuspensionFollowsTheSuspendableMask)
{
    iaIACTOR* actor = Start("probe", "d");
    ASSERT_NE(actor, nullptr);
    actor->DoSuspend(true);
    EXPECT_EQ(actor->GetSuspendMask(), 0x1u);
    // Suspending the actor also holds the delayed calls of its script object. The mask and this
    // flag have to change together, or a suspended actor's script would go on running its timed
    // calls.
    EXPECT_TRUE(actor->GetSslObj().GetFlags() & sslOBJ_HOLD_DELAYED);
    actor->DoSuspend(false);
    EXPECT_EQ(actor->GetSuspendMask(), 0u);
    EXPECT_FALSE(actor->GetSslObj().GetFlags() & sslOBJ_HOLD_DELAYED);

    // A class whose actors may not be held: DoSuspend leaves them running.
    struct UNHELD : iaIACTOR {
        // 0xA2 has bits 1, 5 and 7 but not bit 0, which DoSuspend uses. So 0x1 & 0xA2 = 0 and the
        // request has no effect, while 0x2 & 0xA2 = 0x2 and that mode gets through.
        uint32_t GetSuspendableMask() const override { return 0xA2; }
    };
    UNHELD unheld;
    unheld.DoSuspend(true);
    EXPECT_EQ(unheld.GetSuspendMask(), 0u);
    // The modes the actor allows suspend it.
    unheld.ChangeSuspendMask(0, 0x2);
    EXPECT_EQ(unheld.GetSuspendMask(), 0x2u);
}

TEST_F(IaActor, CallsDelayedBeforeLevelStartRunAtTheFirstUpdate)
{
    iaIACTOR* actor = Start("probe", "c");
    ASSERT_NE(actor, nullptr);
    // "Arm" queues "Mark" and "Hide" with the same delay of 0.1. Both are still waiting
    // afterwards, as the count of 2 shows.
    ASSERT_TRUE(actor->GetSslObj().CallFuncByName(dsSTRID("Arm"), nullptr, 0, nullptr).IsOk());
    ASSERT_EQ(sys->GetDelayedCount(), 2);
    StartLevel();
    RunFrame();
    // Despite the equal delays the first update runs "Mark" alone. The second frame shows that it
    // was taken off the queue and doesn't run again.
    EXPECT_EQ(IntVar(*actor, "marks"), 1);
    EXPECT_EQ(IntVar(*actor, "hides"), 0);   // "Hide" waits for its time
    RunFrame();
    EXPECT_EQ(IntVar(*actor, "marks"), 1);
    // A step of 0.2 is more than the delay of 0.1, so "Hide" is certainly due now, whatever time
    // the frames above have counted.
    sys->UpdateDelayed(0.2f);
    EXPECT_EQ(IntVar(*actor, "hides"), 1);
}

TEST_F(IaActor, AFailingContainerInitRefusesTheStart)
{
    iaIACTOR* actor = iaCreateActorByClass("failing");
    ASSERT_NE(actor, nullptr);
    EXPECT_FALSE(iaMANAGER::Get().StartObject(actor, 0));
    // The container was asked exactly once, so the refusal comes from its answer and the start
    // isn't tried again.
    EXPECT_EQ(gCounts.init, 1);
    EXPECT_FALSE(actor->GetFlags() & iaFLAG_BUCKETED);
    // The refused actor still belongs to the test, and so does its script object. The script
    // object goes first, because the actor is needed to reach it.
    sys->RemoveObject(actor->GetSslObj());
    delete actor;
}

TEST_F(IaActor, DumpNamesTheClassOrTheActor)
{
    iaIACTOR* actor = Start("probe", "named");
    ASSERT_NE(actor, nullptr);
    actor->LockLocal();
    // The text is compared whole, so the padding of the labels, the \r\n line ends and the order
    // of the lines are all fixed by this test.
    EXPECT_EQ(std::string(actor->Dump().CStr()), "Name:  named\r\nClass: probe\r\nLocks: 1\r\n");
    // Without a description the class line shows the actor's name.
    iaIACTOR bare;
    bare.SetName(dsSTRING("loose"));
    EXPECT_EQ(std::string(bare.Dump().CStr()), "Name:  loose\r\nClass: loose\r\nLocks: 0\r\n");
}

TEST_F(IaActor, TheIteratorSkipsObjectsThatAreNotActors)
{
    // Derives from iaOBJECT directly, so the manager holds it like any other object although it
    // isn't an actor. One is started before each of the two actors.
    struct SINGLETON : iaOBJECT {
        SINGLETON() : iaOBJECT(45) {}
    };
    auto* first = new SINGLETON();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(first, 0));
    iaIACTOR* a = Start("early", "a");
    auto* middle = new SINGLETON();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(middle, 0));
    iaIACTOR* b = Start("probe", "b");
    ASSERT_TRUE(a && b);
    // The started objects get their places at the flush, so the walk below comes after it.
    iaMANAGER::Get().Flush();

    std::vector<std::string> names;
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        names.push_back(it.Get()->GetName().CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // Running off the end leaves the bucket at -1 as well as a null actor, so a finished iterator
    // can be told by either.
    EXPECT_EQ(it.GetBucket(), -1);

    // Started at a position, it moves forward to the next actor.
    iaPOSITION position;
    // First gives the position of the first object of any kind. Init must therefore not take that
    // object as an actor unchecked, but go on until it finds one.
    iaMANAGER::Get().First(position);
    it.Init(position.bucket, position.object);
    ASSERT_NE(it.Get(), nullptr);
    EXPECT_EQ(std::string(it.Get()->GetName().CStr()), "a");
}

TEST_F(IaActor, APendingInitLevelIsRaisedForARestoredCheckpoint)
{
    iaIACTOR* actor = Start("probe", "r");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    EXPECT_TRUE(actor->GetPendingEvents() & iaEVENT_ON_INIT_LEVEL);
    // Raises the event at once, without waiting for an update, and uses up the pending bit.
    // Neither the second call nor the following frame may raise it again, or the script would
    // initialise twice.
    actor->RaisePendingInitLevel();
    EXPECT_EQ(IntVar(*actor, "initLevel"), 1);
    actor->RaisePendingInitLevel();
    RunFrame();
    EXPECT_EQ(IntVar(*actor, "initLevel"), 1);
}

}   // namespace

namespace from_object_name_test {

// Uses the fixture from the unnamed namespace above. GoogleTest wants all tests of one suite name
// to share one fixture class, so a second class called IaActor in this namespace would make the
// suite fail.
TEST_F(IaActor, FromObjectNameCountsOneMoreReferenceToTheScriptObject)
{
    EXPECT_FALSE(FromObjectName(nullptr));
    iaIACTOR* actor = iaCreateActorByClass("probe");
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(actor, 0));
    ASSERT_TRUE(actor->GetSslObj());
    // Read after the start and before the handle is made, so it is the count that the handle must
    // raise by one. The inner block ends the handle's life, and the last check then expects the
    // old count back.
    const int32_t before = actor->GetSslObj().GetRefCount();
    {
        const sslOBJ_REF object = FromObjectName(actor);
        EXPECT_EQ(object.GetRefCount(), before + 1);
        EXPECT_TRUE(object == actor->GetSslObj());
    }
    EXPECT_EQ(actor->GetSslObj().GetRefCount(), before);
}

}   // namespace from_object_name_test
