// The entity farm over entries of its own making: the operation queue, the
// sweep over the automatic entries, groups and their leaders, the queue's
// budget with a replaced tick source, and the entry points that find
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/actor/ent_farm.h"
#include "engine/draw/rnd_submit_job.h"
#include "engine/jbm/jbm_job.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/os/os_event.h"
#include "engine/os/os_thread.h"
#include "engine/physkit/phys_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A tick source advanced by hand (ticks are microseconds), one viewer at
// the origin and a visibility system that reports a change when told.
struct TICKS_WORLD : entFARM_WORLD {
    // Time stands still except when an entry adds its cost, so the time a queue run sees pass is
    // exactly the sum of the costs of the entries it handled.
    uint64_t GetTicks() override { return now; }
    int64_t GetTickFrequency() override { return 1000000; }
    int32_t GetViewerCount() override { return 1; }
    // Index 0 is the one valid viewer; for another index the output is left untouched and the
    // answer is false.
    bool GetViewer(int32_t index, m3dV& out) override
    {
        if (index != 0)
            return false;
        out = m3dVZero;
        return true;
    }
    bool VisibilityChanged() override { return changed; }
    // No visibility system, whatever start-up made in this process.
    bool HasVisibilitySystem() override { return false; }
    uint64_t now = 0;
    bool changed = false;
};

// Visits, creations and destructions of every entry, in order.
inline std::vector<std::string> gFarmLog;

// An entry whose tests answer what it is told. It is kept, so the farm keeps
// it without an entity.
struct FAKE_ENTRY : entFARM_ENTRY {
    FAKE_ENTRY(int n, uint32_t paramFlags = FARM_DISTANCE | FARM_PVS, const char* group = "") : id(n)
    {
        m_params.flags = paramFlags;
        m_params.farmGroup = dsSTRID(group);
        SetStateFlags(entFARM_KEPT);
    }
    m3dV GetPosition() const override { return position; }
    // The id as text doubles as the creation name, which is how entFarmFindByName("1") reaches
    // entry 1.
    dsSTRING GetCreationName() const override { return dsSTRING(std::to_string(id).c_str()); }
    entENTITY* GetEntity() const override { return nullptr; }
    // No entity is ever made: the farm gets null back, and the change shows in the alive flag, the
    // log and the clock.
    entENTITY* CreateEntity() override
    {
        gFarmLog.push_back("create:" + std::to_string(id));
        // Entries that a test builds without Add have no world, so creating or destroying them
        // costs no time.
        if (world)
            world->now += costUs;
        alive = true;
        return nullptr;
    }
    void DestroyEntity() override
    {
        gFarmLog.push_back("destroy:" + std::to_string(id));
        if (world)
            world->now += costUs;
        alive = false;
    }
    // Both range answers are plain switches and ignore the position, so a test decides them apart
    // from the distance that orders a full pass.
    bool IsInCreateRange() override { return inCreate; }
    bool IsOutOfDestroyRange() override { return outDestroy; }
    bool IsVisible() override { return true; }
    bool IsHiddenInstance() override { return false; }
    // The farm asks this once per entry in a pass, so the log line serves as the record of a
    // visit. Running the queue does not ask it, so "visit:" lines come from passes alone.
    bool IsEntityAlive() const override
    {
        gFarmLog.push_back("visit:" + std::to_string(id));
        return alive;
    }

    int id;
    bool alive = false;
    bool inCreate = false;
    bool outDestroy = false;
    // Matters for the creation order of a full pass, which goes by the distance to the viewer at
    // the origin.
    m3dV position{0.0f, 0.0f, 0.0f};
    TICKS_WORLD* world = nullptr;
    // Microseconds added to the world's clock by each creation and each destruction; 3000 is 3 ms.
    uint64_t costUs = 0;
};

// Gives each test a newly registered farm running on m_world. Tests hand their entries over with
// AddEntry and never delete them; the pointers they keep are for setting switches and reading
// results, and must not be used once the entry was removed.
class EntFarm : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // The log is shared by every test in the process, so lines left by an earlier test have to
        // go first.
        gFarmLog.clear();
        entFarmSetWorld(&m_world);
        ASSERT_TRUE(entFarmRegister());
        m_farm = entFarmGet();
        ASSERT_NE(m_farm, nullptr);
    }
    void TearDown() override
    {
        // m_world is a member of the fixture, so the farm is taken off it before the fixture goes
        // away.
        entFarmSetWorld(nullptr);
        IaActorTest::TearDown();
        // The base teardown ends the farm. Were it to survive, the next test's registration would
        // keep it, with its entries and its cursor.
        EXPECT_EQ(entFarmGet(), nullptr);
    }

    // Adds an entry that shares the fixture's clock. Flags, group and priority are all set before
    // AddEntry, so the farm sees their final values when it takes the entry in and picks a group
    // leader.
    FAKE_ENTRY* Add(int id, uint32_t flags = FARM_DISTANCE | FARM_PVS, const char* group = "", int32_t priority = 0)
    {
        auto* entry = new FAKE_ENTRY(id, flags, group);
        entry->SetPriority(priority);
        entry->world = &m_world;
        m_farm->AddEntry(entry);
        return entry;
    }

    // The queue as "CODE:id@priority".
    std::vector<std::string> QueueText() const
    {
        std::vector<std::string> out;
        for (const entFARM_OP& op : m_farm->GetQueue()) {
            // The queue does not keep its entries alive: Get gives null for one that was removed
            // meanwhile, printed as "gone". The cast holds because these tests queue nothing but
            // FAKE_ENTRY objects.
            const auto* entry = static_cast<const FAKE_ENTRY*>(op.entry.Get());
            out.push_back(std::string(entFarmOpName(op.code)) + ":" + (entry ? std::to_string(entry->id) : "gone") +
                          "@" + std::to_string(op.priority));
        }
        return out;
    }

    // The ids the last pass visited, in order.
    static std::vector<int> Visited()
    {
        std::vector<int> ids;
        for (const std::string& line : gFarmLog)
            if (line.rfind("visit:", 0) == 0)
                ids.push_back(std::stoi(line.substr(6)));
        return ids;
    }

    TICKS_WORLD m_world;
    entFARM* m_farm = nullptr;
};

// An entry has at most one operation in the queue. An opposite operation of the same kind changes
// the waiting one in place; a repeated one, or one of the other kind (single against group), is
// dropped.
TEST_F(EntFarm, ASecondOperationForAnEntryReplacesItsOppositeAndIsDroppedOtherwise)
{
    struct CASE {
        const char* what;
        int8_t first;
        int8_t second;
        const char* left;
    };
    // The number after the @ shows that a replacement keeps the place of the first operation:
    // create then destroy leaves a destroy at 101, the create's priority, and not at the usual
    // 102.
    const CASE cases[] = {
        {"create then destroy", entFARM_OP_CREATE, entFARM_OP_DESTROY, "DESTROY:1@101"},
        {"destroy then create", entFARM_OP_DESTROY, entFARM_OP_CREATE, "CREATE:1@102"},
        {"create twice", entFARM_OP_CREATE, entFARM_OP_CREATE, "CREATE:1@101"},
        {"group create then group destroy", entFARM_OP_CREATE_GROUP, entFARM_OP_DESTROY_GROUP, "DESTROY_GROUP:1@101"},
        {"create then group destroy", entFARM_OP_CREATE, entFARM_OP_DESTROY_GROUP, "CREATE:1@101"},
    };
    FAKE_ENTRY* entry = Add(1);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Create codes are positive, so the sign of the code picks the priority that goes with it.
        m_farm->Queue(c.first, entry, c.first > 0 ? entFARM_PRIORITY_CREATE : entFARM_PRIORITY_DESTROY);
        m_farm->Queue(c.second, entry, c.second > 0 ? entFARM_PRIORITY_CREATE : entFARM_PRIORITY_DESTROY);
        EXPECT_EQ(QueueText(), std::vector<std::string>{c.left});
        // Drains the queue without a budget, so the next case starts with an empty one.
        m_farm->SetUnbudgeted(true);
        m_farm->RunQueue();
        EXPECT_TRUE(m_farm->GetQueue().empty());
    }
    // 7 is no operation code; an unknown code still gets a printable name.
    EXPECT_STREQ(entFarmOpName(7), "UNKNOWN");
}

// The queue is sorted by rising priority number and runs from the front, so a lower number is
// handled earlier.
TEST_F(EntFarm, DestroysKeepTheirArrivalOrderAndCreatesMeetTheirEqualsByBinarySearch)
{
    FAKE_ENTRY* a = Add(1);
    FAKE_ENTRY* b = Add(2);
    FAKE_ENTRY* c = Add(3);
    FAKE_ENTRY* d = Add(4);
    FAKE_ENTRY* e = Add(5);
    m_farm->Queue(entFARM_OP_CREATE, a, entFARM_PRIORITY_CREATE);
    // 102 sorts behind the create at 101, and the second destroy goes behind its equal, so
    // destroys run in the order they arrived.
    m_farm->Queue(entFARM_OP_DESTROY, b, entFARM_PRIORITY_DESTROY);
    m_farm->Queue(entFARM_OP_DESTROY, c, entFARM_PRIORITY_DESTROY);
    // [C1, D2, D3]: the search meets D2 (too high), then C1 (equal).
    m_farm->Queue(entFARM_OP_CREATE, d, entFARM_PRIORITY_CREATE);
    // Full-pass priorities sort below.
    m_farm->Queue(entFARM_OP_CREATE, e, 40);
    // Create 4 was put in front of the equal it met, so it runs before create 1 although it came
    // later. Equal creates therefore have no arrival order to rely on.
    EXPECT_EQ(QueueText(), (std::vector<std::string>{"CREATE:5@40", "CREATE:4@101", "CREATE:1@101", "DESTROY:2@102",
                                                     "DESTROY:3@102"}));
}

// The entries neither want an entity nor have one to lose, so the passes differ only in the range
// they visit.
TEST_F(EntFarm, TheSweepVisitsTwoHundredEntriesAFrameAndWraps)
{
    for (int i = 0; i < 450; ++i)
        Add(i);
    // The third pass stops at the end of the list with 50 visits; it does not fill up its 200 from
    // the front. The wrap to entry 0 comes with the pass after it.
    const std::pair<int, int> expected[] = {{0, 199}, {200, 399}, {400, 449}, {0, 199}};
    for (const auto& [first, last] : expected) {
        gFarmLog.clear();
        m_farm->Update();
        std::vector<int> range;
        for (int i = first; i <= last; ++i)
            range.push_back(i);
        EXPECT_EQ(Visited(), range) << first;
    }
}

// One sweep over six entries, one for each decision it can take. What it queues is run within the
// same Update.
TEST_F(EntFarm, TheSweepQueuesCreatesAt101AndDestroysAt102AndRunsThemInOrder)
{
    FAKE_ENTRY* near = Add(1);
    near->inCreate = true;
    FAKE_ENTRY* far = Add(2);
    far->alive = true;
    far->outDestroy = true;
    FAKE_ENTRY* idle = Add(3);   // alive and in range: nothing
    idle->alive = true;
    FAKE_ENTRY* gone = Add(4);   // out of range and without entity: marked out
    gone->outDestroy = true;
    FAKE_ENTRY* unkept = Add(5);   // neither entity nor kept: removed
    unkept->ClearStateFlags(entFARM_KEPT);
    // Its range switch says yes, so the missing FARM_DISTANCE flag is the one thing that keeps it
    // from being created.
    FAKE_ENTRY* noRadius = Add(6, FARM_PVS);   // "isFarmPVS" alone never sweeps in
    noRadius->inCreate = true;

    m_farm->Update();
    std::vector<std::string> done;
    for (const std::string& line : gFarmLog)
        if (line.rfind("visit:", 0) != 0)
            done.push_back(line);
    // 101 sorts before 102, so the create comes first.
    EXPECT_EQ(done, (std::vector<std::string>{"create:1", "destroy:2"}));
    // Six were added and the unkept one was dropped. Entry 4 has no entity either, but it is kept
    // and stays in the list.
    EXPECT_EQ(m_farm->GetAutoEntries().size(), 5u);
    EXPECT_EQ(m_farm->GetLastCreations(), 1);
    EXPECT_EQ(m_farm->GetLastDestructions(), 1);
}

// A full pass can be asked for directly or follow from a visibility change; both must give the
// same visits and the same creation order.
TEST_F(EntFarm, AFullPassVisitsEveryEntryAndCreatesTheNearestFirst)
{
    struct CASE {
        const char* what;
        bool request;   // else the visibility system reports a change
    };
    const CASE cases[] = {{"requested", true}, {"visibility changed", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, always from the front, so that each case counts its
        // own 253 entries.
        while (!m_farm->GetAutoEntries().empty())
            m_farm->RemoveAutoEntry(0, true);
        // With the three below this makes 253 entries, more than the 200 of a sweep, so visiting
        // all of them proves a full pass.
        for (int i = 0; i < 250; ++i)
            Add(1000 + i);
        // Added farthest first, the reverse of the expected creation order, so the result cannot
        // come from the order of arrival.
        FAKE_ENTRY* far = Add(1);
        far->position = {500.0f, 0.0f, 0.0f};
        FAKE_ENTRY* middle = Add(2);
        middle->position = {0.0f, 50.7f, 0.0f};
        FAKE_ENTRY* near = Add(3);
        for (FAKE_ENTRY* entry : {far, middle, near})
            entry->inCreate = true;
        if (c.request)
            m_farm->RequestFullPass();
        // Raised for this one pass and lowered right after it, or the next pass would be a full
        // one as well.
        m_world.changed = !c.request;
        gFarmLog.clear();
        m_farm->Update();
        m_world.changed = false;
        EXPECT_EQ(Visited().size(), 253u);
        std::vector<std::string> done;
        for (const std::string& line : gFarmLog)
            if (line.rfind("visit:", 0) != 0)
                done.push_back(line);
        // Priorities 0, 50 and 100 (the distance, clamped).
        EXPECT_EQ(done, (std::vector<std::string>{"create:3", "create:2", "create:1"}));
        // The next pass sweeps again, from where the last sweep stopped.
        const size_t cursor = static_cast<size_t>(m_farm->GetCursor());
        // The cursor is read and not assumed, since it carries over from the case before. At 0 the
        // sweep visits 200 entries; at 200 it visits the 53 that are left.
        gFarmLog.clear();
        m_farm->Update();
        EXPECT_EQ(Visited().size(), std::min<size_t>(200, 253 - cursor));
    }
}

// The first member leads until one with a strictly greater priority arrives: 5 leads, 9 takes
// over, and the second 9 changes nothing.
TEST_F(EntFarm, TheLeaderIsTheGreatestPriorityAndAloneQueuesForItsGroup)
{
    FAKE_ENTRY* low = Add(1, FARM_DISTANCE | FARM_PVS, "squad", 5);
    FAKE_ENTRY* high = Add(2, FARM_DISTANCE | FARM_PVS, "squad", 9);
    FAKE_ENTRY* middle = Add(3, FARM_DISTANCE | FARM_PVS, "squad", 9);   // not strictly greater
    FAKE_ENTRY* other = Add(4, FARM_DISTANCE | FARM_PVS, "pair", 1);
    const entFARM_GROUP* squad = m_farm->FindGroup(dsSTRID("squad"));
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->leader, high);
    EXPECT_EQ(squad->members.size(), 3u);
    EXPECT_TRUE(high->GetStateFlags() & entFARM_LEADER);
    EXPECT_FALSE(low->GetStateFlags() & entFARM_LEADER);
    EXPECT_FALSE(middle->GetStateFlags() & entFARM_LEADER);
    EXPECT_EQ(m_farm->FindGroup(dsSTRID("pair"))->leader, other);

    // Every member wants its entity: only the leader queues, for all.
    for (FAKE_ENTRY* entry : {low, high, middle})
        entry->inCreate = true;
    m_farm->Update();
    std::vector<std::string> done;
    for (const std::string& line : gFarmLog)
        if (line.rfind("visit:", 0) != 0)
            done.push_back(line);
    // The leader's single group operation creates all members, in the order they joined and not
    // leader first. The creation count goes by entities, so it is 3 for one operation.
    EXPECT_EQ(done, (std::vector<std::string>{"create:1", "create:2", "create:3"}));
    EXPECT_EQ(m_farm->GetLastCreations(), 3);

    // Without its leader the group's first remaining member leads.
    m_farm->RemoveAutoEntry(1, true);
    squad = m_farm->FindGroup(dsSTRID("squad"));
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->leader, low);
    EXPECT_TRUE(low->GetStateFlags() & entFARM_LEADER);
    // The last member gone, the group goes.
    m_farm->RemoveAutoEntry(2, true);
    EXPECT_EQ(m_farm->FindGroup(dsSTRID("pair")), nullptr);
}

// The budget is checked after each operation, so the one that goes over it has already run and is
// counted.
TEST_F(EntFarm, AQueueRunStopsAfterEightMillisecondsOrFiveDestructionsUnlessUnbudgeted)
{
    struct CASE {
        const char* what;
        int8_t code;
        uint64_t costUs;
        bool unbudgeted;
        int ran;
    };
    // Creates of 3 ms reach 3, 6 and 9 ms, and 9 is over 8. Creates of 4 ms reach 4, 8 and 12 ms;
    // exactly 8 lets one more run, so three run here too. Destroys that take no time stop on the
    // count: the sixth is the first above five.
    const CASE cases[] = {
        {"3 ms creates: the third passes 8 ms", entFARM_OP_CREATE, 3000, false, 3},
        {"4 ms creates: 8.0 ms is not more", entFARM_OP_CREATE, 4000, false, 3},
        {"free destroys: the sixth is more than five", entFARM_OP_DESTROY, 0, false, 6},
        {"unbudgeted creates", entFARM_OP_CREATE, 3000, true, 10},
        {"unbudgeted destroys", entFARM_OP_DESTROY, 0, true, 10},
    };
    std::vector<FAKE_ENTRY*> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(Add(i));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (FAKE_ENTRY* entry : entries) {
            entry->costUs = c.costUs;
            // Later cases queue creates for entries that are already alive. The queue runs them
            // all the same and they use up the budget.
            m_farm->Queue(c.code, entry, c.code > 0 ? entFARM_PRIORITY_CREATE : entFARM_PRIORITY_DESTROY);
        }
        m_farm->SetUnbudgeted(c.unbudgeted);
        EXPECT_EQ(m_farm->RunQueue(), c.ran);
        EXPECT_EQ(static_cast<int>(m_farm->GetQueue().size()), 10 - c.ran);
        // The rest waits for the next frame.
        m_farm->SetUnbudgeted(true);
        // Empties the rest without a budget, so the next case again starts with exactly ten
        // operations.
        m_farm->RunQueue();
        EXPECT_TRUE(m_farm->GetQueue().empty());
    }
}

TEST_F(EntFarm, NamesAndIdsThatMatchNothingChangeNothing)
{
    FAKE_ENTRY* entry = Add(1);
    entry->SetNetId(0x3F0001);
    FAKE_ENTRY* doomed = Add(2);
    m_farm->Queue(entFARM_OP_CREATE, doomed, entFARM_PRIORITY_CREATE);
    m_farm->Queue(entFARM_OP_CREATE, entry, entFARM_PRIORITY_CREATE);
    // An entry destroyed while queued is skipped.
    m_farm->RemoveAutoEntry(1, true);
    gFarmLog.clear();
    m_farm->SetUnbudgeted(true);
    // The operation of the removed entry is skipped but still counted, hence 2 with a single
    // creation in the log.
    EXPECT_EQ(m_farm->RunQueue(), 2);
    EXPECT_EQ(gFarmLog, std::vector<std::string>{"create:1"});

    EXPECT_EQ(entFarmFindByNetId(-1), nullptr);
    EXPECT_EQ(entFarmFindByNetId(0x3F0001), entry);
    // An id of -1 matches nothing; the list size checked next shows that no entry was removed for
    // it.
    EXPECT_FALSE(entFarmRemoveByNetId(-1));
    EXPECT_EQ(m_farm->GetAutoEntries().size(), 1u);
    // The creating calls answer an unknown name with -1, the destroying one with null.
    EXPECT_EQ(m_farm->Create("nobody"), -1);
    EXPECT_EQ(m_farm->CreateAlways("nobody"), -1);
    EXPECT_EQ(entFarmCreateOnDemand("nobody"), -1);
    EXPECT_EQ(entFarmDestroyOnDemand("nobody"), nullptr);
    EXPECT_EQ(entFarmFindByName("1"), entry);
    EXPECT_EQ(entFarmFindByName("2"), nullptr);
    EXPECT_TRUE(entFarmRemoveByNetId(0x3F0001));
    EXPECT_TRUE(m_farm->GetAutoEntries().empty());
}

// Level start lifts the budget for one pass, and the pass itself puts it back. The suspend mask
// works at once, without waiting for an Update.
TEST_F(EntFarm, LevelStartMakesTheNextPassUnbudgetedAndACinematicHoldsTheBudgetOff)
{
    EXPECT_FALSE(m_farm->IsUnbudgeted());
    m_farm->LevelStart();
    EXPECT_TRUE(m_farm->IsUnbudgeted());
    m_farm->Update();
    EXPECT_FALSE(m_farm->IsUnbudgeted());

    m_farm->ChangeSuspendMask(0, 0x10);
    EXPECT_TRUE(m_farm->IsUnbudgeted());
    m_farm->Update();
    // With 0x10 as the first argument the bit is taken away and the budget returns at once, but
    // the end of the suspension still earns one unbudgeted pass later.
    m_farm->ChangeSuspendMask(0x10, 0);
    EXPECT_FALSE(m_farm->IsUnbudgeted());
    m_farm->Update();   // the next pass still runs on budget; the one after does not
    EXPECT_TRUE(m_farm->IsUnbudgeted());
}

// The farm is an ordinary actor whose class description carries the indices of its script methods;
// an index of 0 or more means that the method was registered.
TEST_F(EntFarm, TheFarmIsOneActorOfClassFarmWithItsScriptMethods)
{
    EXPECT_EQ(std::string(m_farm->GetName().CStr()), "farm");
    EXPECT_EQ(m_farm->GetUpdatePriority(), 103);
    const auto* desc = dynamic_cast<const entFARM_DESC*>(m_farm->GetClassDesc());
    ASSERT_NE(desc, nullptr);
    EXPECT_GE(desc->GetCreateIndex(), 0);
    EXPECT_GE(desc->GetCreateAlwaysIndex(), 0);
    EXPECT_NE(entFarmStateFile(), nullptr);
    // A second registration keeps the one farm.
    EXPECT_TRUE(entFarmRegister());
    EXPECT_EQ(entFarmGet(), m_farm);
}

// The default world forwards to the systems start-up makes: the physics
// system's hold, the frame's render-submission job and the visibility system.

// A physics system that answers what it is told.
class FARM_TEST_PHYSICS : public physSYSTEM {
public:
    bool IsMultiThreaded() const override { return multiThreaded; }
    bool IsStepping() const override { return stepping; }
    bool multiThreaded = false;
    bool stepping = false;
};

// Records, at each visit, whether the physics system was held.
struct HOLD_PROBE_ENTRY : FAKE_ENTRY {
    using FAKE_ENTRY::FAKE_ENTRY;
    // Looks at the hold from inside the pass, the one moment when the farm's own hold can be seen.
    // Without a physics system it records false.
    bool IsEntityAlive() const override
    {
        const physSYSTEM* system = physGetSystem();
        heldAtVisit.push_back(system && system->IsHeld());
        return FAKE_ENTRY::IsEntityAlive();
    }
    // Mutable because the visit arrives through a const method.
    mutable std::vector<bool> heldAtVisit;
};

// The default world takes a hold only on a system that is neither multi-threaded nor stepping, and
// leaves a hold that is already there as it found it.
TEST_F(EntFarm, TheDefaultWorldHoldsThePhysicsSystemForAPassOnlyWhenItIsIdle)
{
    entFarmSetWorld(nullptr);
    struct CASE {
        const char* what;
        bool multiThreaded;
        bool stepping;
        bool heldBefore;
        bool heldInPass;
    };
    const CASE cases[] = {
        {"idle", false, false, false, true},
        {"stepping on threads", true, false, false, false},
        {"stepping", false, true, false, false},
        {"held already", false, false, true, true},
    };
    auto* entry = new HOLD_PROBE_ENTRY(1);
    m_farm->AddEntry(entry);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Constructing the object is enough to make it the system physGetSystem returns. Living
        // inside the loop, each case gets its own, and none is left for the last check.
        FARM_TEST_PHYSICS physics;
        physics.multiThreaded = c.multiThreaded;
        physics.stepping = c.stepping;
        if (c.heldBefore)
            physics.Hold();
        entry->heldAtVisit.clear();
        m_farm->Update();
        EXPECT_EQ(entry->heldAtVisit, std::vector<bool>{c.heldInPass});
        // The pass gives back its own hold and no other.
        EXPECT_EQ(physics.IsHeld(), c.heldBefore);
        physics.Release();
        EXPECT_FALSE(physics.IsHeld());
    }
    // Without a physics system the pass runs all the same.
    entry->heldAtVisit.clear();
    m_farm->Update();
    EXPECT_EQ(entry->heldAtVisit, std::vector<bool>{false});
}

// Runs until released, then marks itself finished.
class FARM_SUBMIT_JOB : public jbmSYNC_JOB {
public:
    FARM_SUBMIT_JOB() : jbmSYNC_JOB("push_inst"), m_release(osCreateEvent(true, false)) {}
    ~FARM_SUBMIT_JOB() override { osCloseHandle(m_release); }
    void Run(int) override
    {
        osWaitForObject(m_release, osINFINITE);
        finished.store(true);
    }
    void Release() { osSetEvent(m_release); }
    // Atomic because a job thread writes it while the test's thread reads it during the pass.
    std::atomic<bool> finished{false};

private:
    osHANDLE m_release;
};

// Records, at each visit, whether the render-submission job had finished.
struct SUBMIT_PROBE_ENTRY : FAKE_ENTRY {
    using FAKE_ENTRY::FAKE_ENTRY;
    bool IsEntityAlive() const override
    {
        // False while no job is set, which is the state of the first pass.
        finishedAtVisit.push_back(job && job->finished.load());
        return FAKE_ENTRY::IsEntityAlive();
    }
    FARM_SUBMIT_JOB* job = nullptr;
    mutable std::vector<bool> finishedAtVisit;
};

// The job cannot finish before it is released, so a finished job at the time of the visit shows
// that the pass waited for it.
TEST_F(EntFarm, TheDefaultWorldWaitsForTheFramesRenderSubmissionBeforeAPass)
{
    entFarmSetWorld(nullptr);
    auto* entry = new SUBMIT_PROBE_ENTRY(1);
    m_farm->AddEntry(entry);
    m_farm->Update();   // no job: the pass runs at once

    FARM_SUBMIT_JOB job;
    entry->job = &job;
    rndSetSubmitJob(&job);
    // Kept here and put back at the end, so that the job manager leaves no changed index on this
    // thread for later tests.
    const int savedIndex = osGetThreadIndex();
    jbmMANAGER manager;
    manager.InitWithCount(2, 0x20000);
    manager.AddJob(0x2u, &job);
    // Released from a second thread because Update blocks this one until the job is done; a
    // release placed after Update would never be reached.
    std::thread releaser([&] { job.Release(); });
    m_farm->Update();
    releaser.join();
    // Two passes, two visits: false without a job, true once the job had finished.
    EXPECT_EQ(entry->finishedAtVisit, (std::vector<bool>{false, true}));
    manager.Shutdown();
    osSetThreadIndex(savedIndex);
    // The job is a local object, so the pointer to it must be cleared before the test returns.
    rndSetSubmitJob(nullptr);
}

TEST_F(EntFarm, TheDefaultWorldAsksTheVisibilitySystemOnceStartUpMadeIt)
{
    // Reports no change and no active domains, and sees just the points with a positive x, so its
    // answers differ from those given without a system.
    struct VISIBILITY : entFARM_VISIBILITY {
        bool HasChanged() const override { return false; }
        int32_t GetActiveDomainCount() const override { return 0; }
        bool IsVisible(const m3dV& point) const override { return point.x > 0.0f; }
    } visibility;
    entFarmSetWorld(nullptr);
    // Start-up may already have installed a system in this process; it is put back at the end,
    // before the local one goes out of scope.
    entFARM_VISIBILITY* const saved = entFarmGetVisibility();
    entFarmSetVisibility(nullptr);
    EXPECT_FALSE(entFarmWorld().HasVisibilitySystem());
    // With no visibility system a point counts as visible. The same point is refused further down,
    // once the local system is in place.
    EXPECT_TRUE(entFarmWorld().IsPointVisible(m3dV{-5.0f, 0.0f, -3.0f}));
    entFarmSetVisibility(&visibility);
    EXPECT_TRUE(entFarmWorld().HasVisibilitySystem());
    EXPECT_FALSE(entFarmWorld().VisibilityChanged());
    EXPECT_EQ(entFarmWorld().GetActiveVisibilityDomains(), 0);
    EXPECT_TRUE(entFarmWorld().IsPointVisible(m3dV{5.0f, 0.0f, -3.0f}));
    EXPECT_FALSE(entFarmWorld().IsPointVisible(m3dV{-5.0f, 0.0f, -3.0f}));

    // A visibility system without active domains asks level start for a
    // full pass, which creates an "isFarmPVS" entry without a radius; a
    // sweep would not.
    FAKE_ENTRY* pvsOnly = Add(1, FARM_PVS);
    m_farm->LevelStart();
    m_farm->Update();
    // Its range switch is off and it has no FARM_DISTANCE flag, so the entry can have been created
    // by the full pass alone.
    EXPECT_TRUE(pvsOnly->alive);
    entFarmSetVisibility(saved);
}

}   // namespace
