// The actor manager: start, update order, removal and purge, priorities,
// suspension by mode, listeners of starts and removals, handles.
#include <algorithm>
#include <functional>

#include "tests/actor/ia_test_support.h"

namespace {

using NAMES = std::vector<std::string>;

// Three priority-50 objects started from inside an update run in start
// order that frame (after the objects placed before them) and in reverse
// order ahead of those from the next frame on.
TEST_F(ActorTest, StartedInsideTheUpdatePassRunTheSameFrameThenReverseAheadOfOlderOnes)
{
    Start("old");
    PROBE* starter = Start("starter", 10);
    static bool started;
    started = false;
    starter->onMessage = [](PROBE&, int32_t id) {
        if (id == iaMSG_UPDATE && !started) {
            started = true;
            for (const char* name : {"A", "B", "C"})
                Start(name);
        }
    };
    RunFrame();
    EXPECT_EQ(LogOf("1000"), (NAMES{"starter:1000", "old:1000", "A:1000", "B:1000", "C:1000"}));
    gLog.clear();
    RunFrame();
    EXPECT_EQ(LogOf("1000"), (NAMES{"starter:1000", "C:1000", "B:1000", "A:1000", "old:1000"}));
}

// The update pass walks its own list of the objects; across starts,
// removals, purges and new priorities it follows the buckets exactly.
TEST_F(ActorTest, UpdatePassFollowsTheBucketsAcrossStartsRemovalsAndNewPriorities)
{
    std::vector<PROBE*> probes;
    for (int i = 0; i < 6; ++i)
        probes.push_back(Start("p" + std::to_string(i), 10 * (i % 3)));
    iaMANAGER& manager = iaMANAGER::Get();
    struct STEP {
        int remove;   // index into probes, or -1
        int reprioritise;
        int32_t priority;
        bool start;
    };
    const STEP steps[] = {
        {-1, -1, 0, false}, {2, -1, 0, false}, {-1, 4, -5, true}, {0, 1, 40, true}, {5, 3, 40, false}};
    int started = 0;
    for (const STEP& step : steps) {
        if (step.remove >= 0)
            manager.RemoveObject(probes[step.remove], nullptr);
        if (step.reprioritise >= 0)
            probes[step.reprioritise]->SetUpdatePriority(step.priority);
        if (step.start)
            Start("new" + std::to_string(started++), 10);
        manager.Purge();
        manager.Flush();
        NAMES expected;
        for (const std::string& name : Order())
            expected.push_back(name + ":1000");
        gLog.clear();
        manager.UpdateAll(nullptr);
        EXPECT_EQ(LogOf("1000"), expected) << "step with remove " << step.remove;
        manager.NextFrame();
    }
}

// The frame changes the buckets only between walks. Should a handler flush
// during the pass, the pass goes on after the current object in the new
// order: nobody is updated twice.
TEST_F(ActorTest, AFlushInsideTheUpdatePassGoesOnAfterTheCurrentObject)
{
    static PROBE* late;
    late = Start("late", 30);
    Start("middle", 20);
    PROBE* first = Start("first", 10);
    iaMANAGER::Get().Flush();
    first->onMessage = [](PROBE&, int32_t id) {
        if (id == iaMSG_UPDATE) {
            late->SetUpdatePriority(5);
            iaMANAGER::Get().Flush();
        }
    };
    RunFrame();
    EXPECT_EQ(LogOf("1000"), (NAMES{"first:1000", "middle:1000"}));
    first->onMessage = nullptr;
    gLog.clear();
    RunFrame();
    EXPECT_EQ(LogOf("1000"), (NAMES{"late:1000", "first:1000", "middle:1000"}));
}

TEST_F(ActorTest, StartedOutsideTheUpdatePassArePlacedByTheNextFlush)
{
    Start("old");
    RunFrame();
    for (const char* name : {"A", "B", "C"})
        Start(name);
    EXPECT_EQ(Order(), (NAMES{"old", "A", "B", "C"}));   // newly started sit last
    gLog.clear();
    RunFrame();
    EXPECT_EQ(LogOf("1000"), (NAMES{"C:1000", "B:1000", "A:1000", "old:1000"}));
    EXPECT_EQ(iaMANAGER::Get().GetBucketCount(), 1);
}

// Removed from inside its own update: message 2 at once, nothing more, the
// next object of its bucket still updated, destroyed at the next frame's
// start before anything is updated.
TEST_F(ActorTest, RemovedInsideItsOwnUpdateIsTerminatedAtOnceAndDestroyedNextFrame)
{
    PROBE* second = Start("second");
    PROBE* first = Start("first");   // placed later, so it runs first
    first->onMessage = [](PROBE& self, int32_t id) {
        if (id == iaMSG_UPDATE)
            iaMANAGER::Get().RemoveObject(&self, nullptr);
    };
    RunFrame();
    EXPECT_EQ(gLog, (NAMES{"second:1", "first:1", "first:1000", "remove:first", "first:2", "second:1000"}));
    EXPECT_TRUE(first->GetFlags() & iaFLAG_DEAD);
    EXPECT_EQ(iaSendMessage(first, 1500, 0, nullptr), 1);
    (void)second;
    gLog.clear();
    RunFrame();
    EXPECT_EQ(gLog, (NAMES{"~first", "second:1000"}));
    EXPECT_EQ(Order(), (NAMES{"second"}));
}

// A handler of the removal removing the object again changes nothing, and a
// destructor that removes another object takes it along in the same purge.
TEST_F(ActorTest, RemovalRunsOnceAndPurgeTakesObjectsRemovedByDestructors)
{
    struct OWNER final : PROBE {
        using PROBE::PROBE;
        ~OWNER() override { iaMANAGER::Get().RemoveObject(child, this); }
        iaOBJECT* child = nullptr;
    };
    auto* owner = new OWNER("owner");
    ASSERT_TRUE(iaMANAGER::Get().StartObject(owner, 0));
    owner->child = Start("child", 10);
    owner->onMessage = [](PROBE& self, int32_t id) {
        if (id == iaMSG_TERM)
            iaMANAGER::Get().RemoveObject(&self, nullptr);
    };
    RunFrame();
    gLog.clear();
    iaMANAGER::Get().RemoveObject(owner, nullptr);
    EXPECT_EQ(gLog, (NAMES{"remove:owner", "owner:2"}));
    // Listed again after its removal: the purge takes it out of the map.
    iaMANAGER::Get().AddListener(iaMSG_STARTED, owner);
    gLog.clear();
    iaMANAGER::Get().Purge();
    // The owner's own destructor runs before its base logs "~owner".
    EXPECT_EQ(gLog, (NAMES{"remove:child", "child:2", "~owner", "~child"}));
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
    EXPECT_EQ(iaMANAGER::Get().GetBucketCount(), 0);
    EXPECT_EQ(iaMANAGER::Get().GetListenerMap().GetIdCount(), 0);
}

TEST_F(ActorTest, UpdatePriorityTakesEffectAtOnceBeforeStartAndAtTheNextFlushAfter)
{
    auto* early = new PROBE("early", 50);
    early->SetUpdatePriority(7);
    EXPECT_EQ(early->GetSortKey(), 70);
    EXPECT_EQ(early->GetUpdatePriority(), 7);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(early, 0));
    EXPECT_EQ(early->GetSortKey(), INT32_MAX);
    PROBE* late = Start("late", 20);
    late->subPriority = 3;
    RunFrame();
    EXPECT_EQ(Order(), (NAMES{"early", "late"}));
    EXPECT_EQ(late->GetSortKey(), 203);

    late->SetUpdatePriority(5);
    EXPECT_EQ(late->GetUpdatePriority(), 5);
    EXPECT_EQ(late->GetSortKey(), 203);
    EXPECT_EQ(Order(), (NAMES{"early", "late"}));
    iaMANAGER::Get().Flush();
    EXPECT_EQ(late->GetSortKey(), 53);
    EXPECT_EQ(Order(), (NAMES{"late", "early"}));

    // Extreme priorities keep below the newly-started key.
    auto* extreme = new PROBE("extreme", INT32_MAX);
    EXPECT_EQ(extreme->GetSortKey(), INT32_MAX - 1);
    extreme->SetUpdatePriority(INT32_MIN);
    EXPECT_EQ(extreme->GetSortKey(), INT32_MIN);
    delete extreme;
}

// Objects given new priorities in one frame take their places in the
// order the priorities were set, wherever the allocator put them: two runs
// (or two peers comparing checksums) update them in the same order. Set
// twice, an object keeps the place of its first setting; one set and then
// removed before the flush is dropped from the list.
TEST_F(ActorTest, NewPrioritiesArePlacedInTheOrderTheyWereSetWhereverTheObjectsLie)
{
    iaMANAGER& manager = iaMANAGER::Get();
    const std::function<bool(const PROBE*, const PROBE*)> byAddress[] = {std::less<const PROBE*>(),
                                                                         std::greater<const PROBE*>()};
    for (const auto& addressOrder : byAddress) {
        std::vector<PROBE*> probes;
        for (int i = 0; i < 5; ++i)
            probes.push_back(Start("", 50));
        PROBE* gone = Start("gone", 50);
        RunFrame();
        // p0 ... p4 lie in ascending addresses in one round, descending in the other.
        std::sort(probes.begin(), probes.end(), addressOrder);
        for (size_t i = 0; i < probes.size(); ++i)
            probes[i]->name = "p" + std::to_string(i);
        for (size_t i = 0; i < probes.size(); ++i) {
            probes[i]->SetUpdatePriority(20);
            if (i == 2)
                gone->SetUpdatePriority(20);
        }
        probes[0]->SetUpdatePriority(20);
        manager.RemoveObject(gone, nullptr);
        manager.Purge();
        manager.Flush();
        // Each is placed at the head of its bucket: the last set updates first.
        EXPECT_EQ(Order(), (NAMES{"p4", "p3", "p2", "p1", "p0"}));
        manager.RemoveAll();
    }
}

// Started under mode 0x2: suspended from the start only when its
// suspendable mask allows 0x2; a suspended object gets no update.
TEST_F(ActorTest, StartUnderAModeSuspendsOnlyObjectsThatAllowIt)
{
    gsFRAME::SetCurrentMode(gsMODE_PAUSE);
    PROBE* one = Start("one", 50, 0x1);
    PROBE* three = Start("three", 50, 0x3);
    EXPECT_EQ(one->GetSuspendMask(), 0u);
    EXPECT_EQ(three->GetSuspendMask(), 0x2u);
    EXPECT_EQ(LogOf("sus:"), (NAMES{"sus:three:1"}));
    gLog.clear();
    RunFrame();
    EXPECT_EQ(LogOf("1000"), (NAMES{"one:1000"}));
}

// A mode change from 0x1 to 0x3 leaves bit 0x1 as each object had it and
// adds 0x2 where allowed; message 5 reaches suspended objects too.
TEST_F(ActorTest, ModeChangeKeepsUnchangedBitsAndAddsAllowedNewOnes)
{
    struct CASE {
        uint32_t suspendable;
        bool suspendedBefore;
        uint32_t expected;
    } const cases[] = {
        {0x1, false, 0x0}, {0x1, true, 0x1}, {0x3, false, 0x2}, {0x3, true, 0x3}, {0x2, false, 0x2},
    };
    std::vector<PROBE*> probes;
    for (const CASE& c : cases) {
        PROBE* probe = Start("p", 50, c.suspendable);
        if (c.suspendedBefore)
            probe->Suspend();
        probes.push_back(probe);
    }
    iaMODE_CHANGE_DATA change{{iaMSG_DATA_TAG, 0, sizeof(iaMODE_CHANGE_DATA)}, 0x1, 0x3};
    iaMANAGER::Get().Broadcast(iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&change));
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(probes[i]->GetSuspendMask(), cases[i].expected) << i;
    EXPECT_EQ(LogOf("5").size(), probes.size());

    // Back to 0: every mode bit goes, an object's own hold stays.
    change.previousMode = 0x3;
    change.newMode = 0x1;
    iaMANAGER::Get().Broadcast(iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&change));
    EXPECT_EQ(probes[1]->GetSuspendMask(), 0x1u);
    EXPECT_EQ(probes[2]->GetSuspendMask(), 0x0u);
    probes[1]->Resume();
    EXPECT_EQ(probes[1]->GetSuspendMask(), 0x0u);
}

TEST_F(ActorTest, FreezeUpdatesNobody)
{
    Start("a");
    RunFrame();
    gLog.clear();
    gsFRAME::SetCurrentMode(gsMODE_FREEZE);
    iaMANAGER::Get().UpdateAll(nullptr);
    RunFrame();
    EXPECT_TRUE(gLog.empty());
}

// The update walk skips suspended, no-update, terminating and queued
// objects, yet hands every object with an instance to render preparation.
std::vector<std::string> gRendered;
TEST_F(ActorTest, UpdatePassSkipsHeldObjectsAndHandsInstancesOver)
{
    struct CASE {
        const char* name;
        uint32_t flags;
        bool suspend;
        bool updated;
    } const cases[] = {
        {"plain", 0, false, true},
        {"suspended", 0, true, false},
        {"noupdate", iaFLAG_NO_UPDATE, false, false},
        {"terminating", iaFLAG_TERMINATING, false, false},
        {"queued", iaFLAG_TERM_QUEUED, false, false},
    };
    for (const CASE& c : cases) {
        PROBE* probe = Start(c.name, 50);
        probe->SetFlags(c.flags | iaFLAG_HAS_INSTANCE);
        if (c.suspend)
            probe->Suspend();
    }
    Start("noinstance", 50);
    gLog.clear();
    gRendered.clear();
    RunFrame([](iaOBJECT* object) { gRendered.push_back(static_cast<PROBE*>(object)->name); });
    EXPECT_EQ(LogOf("1000"), (NAMES{"noinstance:1000", "plain:1000"}));
    EXPECT_EQ(gRendered, (NAMES{"queued", "terminating", "noupdate", "suspended", "plain"}));

    // Broadcast skips the same, except that message 5 reaches the suspended.
    gLog.clear();
    iaMANAGER::Get().Broadcast(1500, 0);
    EXPECT_EQ(LogOf("1500"), (NAMES{"noinstance:1500", "noupdate:1500", "plain:1500"}));
}

// Listeners of id 3 hear of each start; listeners of id 4 of each removal
// but their own; a removed listener leaves every id.
TEST_F(ActorTest, ListenersHearOfStartsAndOfRemovalsButTheirOwn)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* watcher = Start("watcher");
    PROBE* other = Start("other");
    manager.AddListener(iaMSG_STARTED, watcher);
    manager.AddListener(iaMSG_STARTED, watcher);   // twice: one notification
    manager.AddListener(iaMSG_REMOVING, watcher);
    manager.AddListener(iaMSG_REMOVING, other);
    gLog.clear();
    PROBE* started = Start("started");
    EXPECT_EQ(LogOf("3"), (NAMES{"watcher:3"}));
    EXPECT_EQ(watcher->lastSender, started);

    gLog.clear();
    manager.RemoveObject(watcher, other);
    EXPECT_EQ(gLog, (NAMES{"remove:watcher", "other:4", "watcher:2"}));
    EXPECT_EQ(other->lastData, reinterpret_cast<intptr_t>(watcher));
    EXPECT_EQ(other->lastSender, other);
    EXPECT_FALSE(manager.GetListenerMap().IsListening(iaMSG_STARTED, watcher));
    EXPECT_FALSE(manager.GetListenerMap().IsListening(iaMSG_REMOVING, watcher));

    // RemoveListener with id 0 takes the object out of every id.
    manager.AddListener(iaMSG_STARTED, other);
    manager.RemoveListener(other, 0);
    EXPECT_EQ(manager.GetListenerMap().GetIdCount(), 0);
}

TEST_F(ActorTest, RefusedStartLeavesTheObjectOutAndItsMessagesDropped)
{
    auto* refused = new PROBE("refused");
    refused->refuseStart = true;
    iaMANAGER::Get().QueueMessage(refused, 1500, nullptr);
    iaMANAGER::Get().QueueDelayedMessage(refused, 1501, nullptr, 0.0f, nullptr);
    EXPECT_FALSE(iaMANAGER::Get().StartObject(refused, 0));
    EXPECT_FALSE(refused->GetFlags() & iaFLAG_BUCKETED);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
    EXPECT_EQ(iaMANAGER::Get().GetQueuedCount(), 0);
    EXPECT_EQ(iaMANAGER::Get().GetDelayedCount(), 0);
    delete refused;
}

// A late start receives the play and level messages it missed, in the
// order 1007, 1012, 1009, unless it queued its own termination.
TEST_F(ActorTest, LateStartReceivesTheMissedPlayAndLevelMessages)
{
    struct CASE {
        uint32_t state;
        bool terminateAtInit;
        NAMES expected;
    } const cases[] = {
        {0, false, {"x:1"}},
        {APP_LEVEL_RUNNING, false, {"x:1", "x:1012"}},
        {APP_PLAY_ACTIVE, false, {"x:1", "x:1007", "x:1009"}},
        {APP_PLAY_ACTIVE | APP_LEVEL_RUNNING, false, {"x:1", "x:1007", "x:1012", "x:1009"}},
        {APP_PLAY_ACTIVE | APP_LEVEL_RUNNING, true, {"x:1", "termq:x"}},
    };
    for (const CASE& c : cases) {
        apResetState(c.state);
        gLog.clear();
        auto* probe = new PROBE("x");
        if (c.terminateAtInit)
            probe->onMessage = [](PROBE& self, int32_t id) {
                if (id == iaMSG_INIT)
                    iaMANAGER::Get().QueueMessage(&self, iaMSG_TERM, &self);
            };
        EXPECT_TRUE(iaMANAGER::Get().StartObject(probe, 0));
        EXPECT_EQ(gLog, c.expected) << c.state;
        iaMANAGER::Get().RemoveObject(probe, nullptr);
        iaMANAGER::Get().Purge();
    }
}

TEST_F(ActorTest, HandlesFindObjectsUntilTheyAreDestroyed)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* a = Start("a");
    PROBE* b = Start("b");
    EXPECT_EQ(a->GetHandle(), -1);
    manager.AssignHandle(a);
    manager.AssignHandle(b);
    EXPECT_GE(a->GetHandle(), 1);
    EXPECT_EQ(b->GetHandle(), a->GetHandle() + 1);
    EXPECT_EQ(manager.FindByHandle(a->GetHandle()), a);
    EXPECT_EQ(manager.FindByHandle(-1), nullptr);

    // A new handle replaces the old entry.
    const int32_t old = b->GetHandle();
    manager.SetHandle(b, 900000);
    EXPECT_EQ(manager.FindByHandle(old), nullptr);
    EXPECT_EQ(manager.FindByHandle(900000), b);

    // An object started with a handle is registered at start.
    auto* c = new PROBE("c");
    manager.SetHandle(c, 900001);
    manager.ReleaseHandle(c);
    EXPECT_EQ(manager.FindByHandle(900001), nullptr);
    ASSERT_TRUE(manager.StartObject(c, 0));
    EXPECT_EQ(manager.FindByHandle(900001), c);

    manager.RemoveObject(b, nullptr);
    EXPECT_EQ(manager.FindByHandle(900000), b);   // until destroyed
    manager.Purge();
    EXPECT_EQ(manager.FindByHandle(900000), nullptr);
    const int32_t handleOfA = a->GetHandle();
    manager.RemoveAll();
    EXPECT_EQ(manager.FindByHandle(900001), nullptr);
    EXPECT_EQ(manager.FindByHandle(handleOfA), nullptr);
}

}   // namespace
