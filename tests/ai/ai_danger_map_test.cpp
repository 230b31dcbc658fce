// The AI danger map: source values, the sweep of at most ten usable entries
// a frame and how its pass ends, registration and unregistration of
// navigation systems with the cached entry index, and the two proximity
// queries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_danger_map.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_game_info_support.h"

namespace {

// A source worth `value` everywhere that records the x of each point it is
// asked about (the tests put node i at x = i).
class PROBE_SOURCE : public aiDANGER_SOURCE {
public:
    // `asked` may be null, and then the source only answers. The vector is borrowed and must
    // outlive the source, which the tests hand to the map with new and never delete.
    explicit PROBE_SOURCE(std::vector<int>* asked, float value = 1.0f) : m_asked(asked), m_value(value) {}
    float ValueAt(const m3dV& point) const override
    {
        // Rounding turns the centre's float x back into the node id, so the recorded list reads as
        // the order in which nodes were visited.
        if (m_asked)
            m_asked->push_back(int(std::lround(point.x)));
        return m_value;
    }
    // Lets a test end the source at a chosen moment. The map still lists it until an Update that
    // gets as far as the purge.
    void Finish() { SetFinished(); }

private:
    std::vector<int>* m_asked;
    float m_value;
};

// A fixed shape whose object-bound answers the test sets.
class TEST_SHAPE : public navSHAPE_FIXED {
public:
    explicit TEST_SHAPE(const dsSTRING& name) : navSHAPE_FIXED(name) {}
    bool IsEnabled() const override { return usable; }
    bool IsBroken() const override { return blocked; }
    // The copy is again a TEST_SHAPE and carries both answers, so a node holding a cloned shape
    // still satisfies the cast in ShapeOf.
    navSHAPE* Clone() const override { return new TEST_SHAPE(*this); }
    bool IsOwnKind() const override { return true; }

    // Read through IsEnabled, while `blocked` is read through IsBroken. A new shape is usable and
    // not blocked, so a test changes only what it is about.
    bool usable = true;
    bool blocked = false;
};

// The cast is unchecked, so pass only nodes made by AddNode; those carry a TEST_SHAPE. The
// reference lets a test change the shape of a node that is already in the manager.
TEST_SHAPE& ShapeOf(navNODE* node) { return *static_cast<TEST_SHAPE*>(node->GetShape()); }

class AiDangerMap : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = std::make_unique<aiSYSTEM>();
        auto manager = std::make_unique<navMANAGER>();
        // Taken before the move, since `manager` is null afterwards.
        m_nav = manager.get();
        m_system->SetNavManager(std::move(manager));
        // The free functions under test, such as aiTeamCrowding, get no system argument, so this
        // one has to be the current system.
        aiSetSystem(m_system.get());
    }
    void TearDown() override
    {
        // The global pointer is cleared while the system still exists, so nothing can reach it
        // during or after its destruction.
        aiSetSystem(nullptr);
        m_system.reset();
        IaActorTest::TearDown();
    }

    aiDANGER_MAP& Map() { return m_system->GetDangerMap(); }

    // A new node (centred at x = its id); its id.
    uint16_t AddNode()
    {
        // Name, x and id all come from the count before the node is added: the third node is "n2"
        // at x = 2 with id 2. This holds while waypoints are added only through here, and the link
        // tests rely on it when they spell out names.
        navNODE node(dsStrFormat("n%d", m_nav->WaypointCount()));
        node.SetShape(new TEST_SHAPE(node.GetName()));
        node.SetMatrixAtCenter({float(m_nav->WaypointCount()), 0.0f, 0.0f});
        return uint16_t(m_nav->AddWaypoint(node));
    }

    // A system of n new nodes, the first `withNode` of them (all when
    // negative) real waypoints, the others entries of ids no waypoint has;
    // its index.
    int16_t AddSystem(int32_t n, int32_t withNode = -1)
    {
        // Named by the same scheme as the nodes, so the first system of a test is "s0".
        navSYSTEM* rec = m_nav->AddSystem(dsStrFormat("s%d", m_nav->SystemCount()).CStr());
        // AddSystem(5, 3) on an empty manager gives the ids 0, 1, 2, 30003 and 30004. The last two
        // stay without a waypoint as long as a test makes far fewer than 30000 nodes.
        for (int32_t i = 0; i < n; ++i)
            rec->Graph().AddNode(withNode < 0 || i < withNode ? AddNode() : uint16_t(30000 + i));
        return rec->id;
    }

    // The values in entry order, so that a whole sweep can be compared in one expectation.
    std::vector<float> Values()
    {
        std::vector<float> v;
        for (const aiDANGER_ENTRY& e : Map().GetEntries())
            v.push_back(e.value);
        return v;
    }

    std::unique_ptr<aiSYSTEM> m_system;
    // Borrowed: m_system owns the manager, so this pointer must not be used once SetNavManager has
    // replaced it.
    navMANAGER* m_nav = nullptr;
};

TEST_F(AiDangerMap, AnObjectWatchWeighsItsPointForFiveSeconds)
{
    // Registration has to come before iaCreateActorByClass, which looks the class up by its name.
    ASSERT_TRUE(entRegisterEntityClasses());
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition({10.0f, 0.0f, 0.0f});
    auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    ASSERT_NE(entity, nullptr);
    entity->SetInstance(instance);
    m3dMATR identity;
    identity.SetIdentity();
    // Moves the instance to x over dt, which gives it its velocity.
    const auto move = [&](float x, float dt) {
        instance->SetPosition({x, 0.0f, 0.0f});
        instance->FrameUpdate(dt, false, identity, identity, 0);
    };

    {
        // With no point given the source takes the entity's position, x = 10. The distances below
        // are laid along y so that x can stay 10.
        aiDANGER_OBJECT source(entity);
        EXPECT_FALSE(source.IsFinished());
        struct CASE {
            float distance;
            float value;
        };
        // A step from 175 to 0 at 7.
        for (const CASE& c :
             {CASE{0.0f, 350.0f}, CASE{3.0f, 275.0f}, CASE{6.9f, 177.5f}, CASE{7.0f, 0.0f}, CASE{20.0f, 0.0f}}) {
            // Below 7 the values follow 350 - 25 d: 3 gives 275 and 6.9 gives 177.5. At 7 itself
            // the result is already 0, so the edge belongs to the outside.
            EXPECT_NEAR(source.ValueAt({10.0f, c.distance, 0.0f}), c.value, 1e-3f) << c.distance;
        }
        // A moving object keeps the point where it was noticed.
        move(12.0f, 0.1f);
        source.Update(0.1f);
        EXPECT_FLOAT_EQ(source.GetCentre().x, 10.0f);
        EXPECT_FALSE(source.IsRefreshed());
        // One that has nearly stopped (0.005 per second) moves it there.
        move(12.0005f, 0.1f);
        source.Update(0.1f);
        EXPECT_NEAR(source.GetCentre().x, 12.0005f, 1e-5f);
        EXPECT_TRUE(source.IsRefreshed());
        // From then on the point follows each time the 0.3 s refresh runs out.
        move(14.0f, 0.1f);
        source.Update(0.2f);
        EXPECT_NEAR(source.GetCentre().x, 12.0005f, 1e-5f);
        source.Update(0.1f);
        EXPECT_FLOAT_EQ(source.GetCentre().x, 14.0f);
        // Its life is 5 s.
        source.Update(4.0f);
        // The updates so far add up to 0.1 + 0.1 + 0.2 + 0.1 + 4.0 = 4.5 s. The next 0.6 brings
        // 5.1 and passes the limit.
        EXPECT_FALSE(source.IsFinished());
        source.Update(0.6f);
        EXPECT_TRUE(source.IsFinished());
    }
    {
        // The point the creator gives; a removed entity ends the watch.
        aiDANGER_OBJECT source(entity, {0.0f, 0.0f, 0.0f});
        // The instance stands at x = 14 by now, more than 7 away, so 350 here can only come from
        // the given point.
        EXPECT_FLOAT_EQ(source.ValueAt({0.0f, 0.0f, 0.0f}), 350.0f);
        // The removal finishes the source directly, with no Update in between.
        source.OnObjectRemoved(entity);
        EXPECT_TRUE(source.IsFinished());
    }
    // The map takes an object source only for an entity.
    Map().AddObjectSource(nullptr);
    EXPECT_TRUE(Map().GetSources().IsEmpty());
    // The entity goes while its scene is still the current one, and the global is cleared before
    // `scene` leaves its scope.
    delete entity;
    objSetScene(nullptr);
}

TEST_F(AiDangerMap, TheWeightFunctionsAndTheQuantiser)
{
    EXPECT_FLOAT_EQ(aiDangerUnitWeight(0.0f), 100.0f);
    EXPECT_FLOAT_EQ(aiDangerUnitWeight(1.0f), 50.0f);
    // An argument of 2 already gives 0. PlayerProximityByDistance sees the same 0 at a distance of
    // sqrt(2), whose square is 2.
    EXPECT_FLOAT_EQ(aiDangerPlayerWeight(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(aiDangerObjectWeight(0.0f), 350.0f);
    EXPECT_FLOAT_EQ(aiDangerObjectWeight(7.0f), 0.0f);
    struct CASE {
        float x;
        float quantised;
    };
    // The result moves in steps: 0 and 2 share 0.05, which is also what an input of 0 gets, not 0.
    // The table samples the steps and does not fix where one ends and the next begins.
    for (const CASE& c :
         {CASE{0.0f, 0.05f}, CASE{2.0f, 0.05f}, CASE{5.0f, 0.25f}, CASE{13.0f, 0.5f}, CASE{50.0f, 1.0f}})
        EXPECT_FLOAT_EQ(aiDangerQuantise(c.x), c.quantised) << c.x;
}

TEST_F(AiDangerMap, EachFrameRecomputesTheNextTenUsableEntriesAndWraps)
{
    // The manager starts empty, so entry index, node id and x are the same number from 0 to 24.
    const int16_t sys = AddSystem(25);
    ShapeOf(m_nav->GetWaypointAt(2)).usable = false;
    ShapeOf(m_nav->GetWaypointAt(3)).usable = false;
    Map().RegisterNavSystem(sys);
    std::vector<int> asked;
    Map().AddSource(new PROBE_SOURCE(&asked));

    Map().Update(0.1f);
    // Skipped entries do not use up the ten: 2 and 3 are passed over and the frame still goes on
    // to 11.
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 4, 5, 6, 7, 8, 9, 10, 11}));
    asked.clear();
    Map().Update(0.1f);
    EXPECT_EQ(asked, (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    asked.clear();
    Map().Update(0.1f);
    // The third frame takes the last three entries and then seven from the start, again without 2
    // and 3.
    EXPECT_EQ(asked, (std::vector<int>{22, 23, 24, 0, 1, 4, 5, 6, 7, 8}));
    // Registration left 0 here. Entry 24 shows the probe's value of 1 because the third frame
    // reached it.
    EXPECT_EQ(Map().GetEntries()[2].value, 0.0f);   // never recomputed
    EXPECT_EQ(Map().GetEntries()[24].value, 1.0f);
}

TEST_F(AiDangerMap, WhenTheSourcesAreGoneThePassEndsBeforeItsLastRestart)
{
    const int16_t sys = AddSystem(25);
    Map().RegisterNavSystem(sys);
    // A value no sweep of this test can produce: a recomputed entry becomes 1 with the source or 0
    // without it, so a 5 marks an entry that was not touched.
    for (aiDANGER_ENTRY& e : Map().GetEntries())
        e.value = 5.0f;
    // The raw pointer is kept only to call Finish. It must not be used after the next Update,
    // which takes the source off the map.
    auto* source = new PROBE_SOURCE(nullptr, 1.0f);
    Map().AddSource(source);
    Map().Update(0.1f);   // restarted at 0: 0..9 recomputed
    source->Finish();
    Map().Update(0.1f);   // purged: 10..19 go to 0
    Map().Update(0.1f);   // 20..23, then the pass is over
    EXPECT_TRUE(Map().GetSources().IsEmpty());
    // -1 means that no pass is under way.
    EXPECT_EQ(Map().GetPassEnd(), -1);
    // Entries 0 to 9 keep the 1 of the first frame, 10 to 23 were recomputed with no source left,
    // and 24 was not reached.
    std::vector<float> expected(25, 0.0f);
    for (int i = 0; i < 10; ++i)
        expected[size_t(i)] = 1.0f;
    expected[24] = 5.0f;   // the entry before the restart keeps its value
    EXPECT_EQ(Values(), expected);
    // With no pass and no sources a further frame recomputes nothing; otherwise 24 and the first
    // ten would drop to 0.
    Map().Update(0.1f);
    EXPECT_EQ(Values(), expected);
}

TEST_F(AiDangerMap, WithoutGraphOrEntriesOnlyTheSourcesMove)
{
    std::vector<int> asked;
    auto* finished = new PROBE_SOURCE(&asked);
    finished->Finish();
    Map().AddSource(finished);
    Map().AddSource(new PROBE_SOURCE(&asked));
    Map().Update(0.1f);   // no entries: the sources are purged, nothing asked
    EXPECT_EQ(Map().GetSources().Count(), 1);
    EXPECT_TRUE(asked.empty());

    m_system->SetNavManager(nullptr);
    // Finished before it is added, so a purge would bring the count back to 1. The 2 below shows
    // that Update returns before the purge when there is no graph.
    auto* other = new PROBE_SOURCE(&asked);
    other->Finish();
    Map().AddSource(other);
    Map().Update(0.1f);   // no graph: nothing at all
    EXPECT_EQ(Map().GetSources().Count(), 2);
}

TEST_F(AiDangerMap, EntriesWhoseIdNamesNoWaypointAreNeverRecomputed)
{
    // The entries get the ids 0, 1, 2, 30003 and 30004. Registration makes an entry for each of
    // them, whether or not a waypoint has the id.
    const int16_t sys = AddSystem(5, 3);
    Map().RegisterNavSystem(sys);
    ASSERT_EQ(Map().GetEntries().Count(), 5);
    EXPECT_EQ(Map().GetEntries()[3].nodeId, 30003);
    EXPECT_EQ(Map().GetEntries()[4].nodeId, 30004);
    EXPECT_EQ(Map().GetEntries()[4].localIndex, 4);
    // Registration sets this on the system and unregistration clears it, as the next test checks.
    EXPECT_EQ(m_nav->GetSystemAt(sys)->notifyPenalties, 1);
    std::vector<int> asked;
    Map().AddSource(new PROBE_SOURCE(&asked));
    for (int frame = 0; frame < 3; ++frame)
        Map().Update(0.1f);
    for (int x : asked)
        EXPECT_LT(x, 3);
    // Without this the loop above would also pass if nothing had been asked at all.
    EXPECT_FALSE(asked.empty());
}

TEST_F(AiDangerMap, UnregisteringRemovesEveryRunAndFindEntryRepairsMovedEntries)
{
    // System a holds nodes 0 to 2 as entries 0 to 2, and b holds nodes 3 and 4 as entries 3 and 4.
    const int16_t a = AddSystem(3);
    const int16_t b = AddSystem(2);
    Map().RegisterNavSystem(a);
    Map().RegisterNavSystem(b);
    // A link in system a makes two more nodes: a second run of a.
    const uint16_t n1 = AddNode();
    const uint16_t n2 = AddNode();
    ASSERT_TRUE(navLinkByName("s0", "n0", "n5", true, true, ""));
    ASSERT_TRUE(navLinkByName("s0", "n6", "n0", true, false, ""));
    // The order is now a, a, a, b, b, a, a. An unregistration that stopped after the first run
    // would leave entries 5 and 6 behind.
    ASSERT_EQ(Map().GetEntries().Count(), 7);
    EXPECT_EQ(Map().GetEntries()[5].nodeId, n1);
    EXPECT_EQ(Map().GetEntries()[6].nodeId, n2);
    navNODE* bNode = m_nav->GetWaypointAt(4);   // b's second node, entry 4
    EXPECT_EQ(bNode->cachedIndex, 4);

    Map().UnregisterNavSystem(a);
    ASSERT_EQ(Map().GetEntries().Count(), 2);
    for (const aiDANGER_ENTRY& e : Map().GetEntries())
        EXPECT_EQ(e.system, b);
    EXPECT_EQ(m_nav->GetSystemAt(a)->notifyPenalties, 0);
    EXPECT_EQ(bNode->cachedIndex, 4);   // stale until asked
    // Entry 4 no longer exists, so the cached index cannot be used. FindEntry finds the node's
    // entry at its new place and writes that index, 1, back to the node.
    aiDANGER_ENTRY* entry = Map().FindEntry(bNode);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nodeId, 4);
    EXPECT_EQ(bNode->cachedIndex, 1);
    // A marker of its own, so a caller can tell a node without an entry from one whose danger is
    // 0.
    EXPECT_EQ(Map().GetNodeDanger(m_nav->GetWaypointAt(2)), aiNO_DANGER_ENTRY);   // a's node: no entry

    // A link in the unregistered system adds nothing.
    const uint16_t n3 = AddNode();
    // notifyPenalties of system a is 0 by now; while it was 1, the links above did add entries.
    ASSERT_TRUE(navLinkByName("s0", "n0", dsStrFormat("n%d", n3).CStr(), true, true, ""));
    EXPECT_EQ(Map().GetEntries().Count(), 2);
}

TEST_F(AiDangerMap, IndicesThatNameNoSystemAreIgnored)
{
    AddSystem(2);
    // Only index 0 exists. 1 is the first one past the end, -1 lies below the range and the others
    // far above it. Both calls have to cope with each of them.
    for (int16_t index : {int16_t(-1), int16_t(1), int16_t(64), int16_t(200)}) {
        Map().RegisterNavSystem(index);
        Map().UnregisterNavSystem(index);
    }
    EXPECT_TRUE(Map().GetEntries().IsEmpty());
}

TEST_F(AiDangerMap, BlockedOrUnusableNodesHaveNoEntry)
{
    const int16_t sys = AddSystem(3);
    Map().RegisterNavSystem(sys);
    // Written straight into the entry, so the 7 read back is the stored value and not a fresh
    // computation.
    Map().GetEntries()[0].value = 7.0f;
    EXPECT_EQ(Map().GetNodeDanger(m_nav->GetWaypointAt(0)), 7.0f);
    struct CASE {
        uint32_t flags;
        bool blocked;
        bool usable;
        bool found;
    };
    // Bit 0x1 or 0x4000 rules a node out even when its shape is fine. With 0x80 the shape decides,
    // and either a blocked or an unusable one is enough to refuse. With no bits set the shape is
    // not considered, so the last case is found although both its answers are bad.
    const CASE cases[] = {
        {0x1, false, true, false},   {0x4000, false, true, false}, {0x80, true, true, false},
        {0x80, false, false, false}, {0x80, false, true, true},    {0x0, true, false, true},
    };
    for (const CASE& c : cases) {
        navNODE* node = m_nav->GetWaypointAt(0);
        node->flags = c.flags;
        ShapeOf(node).blocked = c.blocked;
        ShapeOf(node).usable = c.usable;
        EXPECT_EQ(Map().FindEntry(node) != nullptr, c.found) << c.flags << c.blocked << c.usable;
    }
    EXPECT_EQ(Map().FindEntry(nullptr), nullptr);
    // A node that was not added to the manager has no entry, and asking for it gives null.
    navNODE stranger;
    EXPECT_EQ(Map().FindEntry(&stranger), nullptr);
}

TEST_F(AiDangerMap, RangedOppUnitsGetALineSourceToo)
{
    struct CASE {
        bool melee;
        const char* side;
        int32_t sources;
    };
    // Only a unit that is both on side OPP and not melee gets the second source. Each case has its
    // own map, so the counts start from 0.
    for (const CASE& c : {CASE{false, "OPP", 2}, CASE{true, "OPP", 1}, CASE{false, "ALLY", 1}}) {
        aiUNIT unit;
        unit.GetAiData().flags = c.melee ? aiDATA_MELEE_UNIT : 0;
        ai_test::GiveTeam(unit, c.side);
        aiDANGER_MAP map;
        map.AddUnitSources(&unit);
        EXPECT_EQ(map.GetSources().Count(), c.sources) << c.side << c.melee;
    }

    aiUNIT unit;
    ai_test::GiveTeam(unit, "OPP");
    unit.SetPosition({0.0f, 0.0f, 0.0f});
    unit.SetSecondPoint({10.0f, 0.0f, 0.0f});
    aiDANGER_MAP map;
    map.AddUnitSources(&unit);
    ASSERT_EQ(map.GetSources().Count(), 2);
    // The sources are stepped after the unit's points are set and before the first question; the
    // line is stepped again below once its end has moved.
    for (aiDANGER_SOURCE* s : map.GetSources())
        s->Update(0.1f);
    // The unit's own source is added first and the line second; the indices here and below depend
    // on that order.
    const aiDANGER_SOURCE& unitSource = *map.GetSources()[0];
    const aiDANGER_SOURCE& line = *map.GetSources()[1];
    EXPECT_FLOAT_EQ(unitSource.ValueAt({1.0f, 0.0f, 0.0f}), 50.0f);
    // 100 - 50 d squared gives 50 at 1 but would give -100 at 2, so the result is cut off at 0.
    EXPECT_FLOAT_EQ(unitSource.ValueAt({0.0f, 2.0f, 0.0f}), 0.0f);
    EXPECT_FLOAT_EQ(line.ValueAt({5.0f, 1.0f, 0.0f}), 14.0f);   // 16 - 2 s at s = 1
    // Here s is the square of the distance to the segment: 3 away gives 16 - 18, which is cut to
    // 0. The plain distance would have given 10.
    EXPECT_FLOAT_EQ(line.ValueAt({5.0f, 3.0f, 0.0f}), 0.0f);

    // A segment of no length cannot be tested: it weighs 0 everywhere.
    unit.SetSecondPoint({0.0f, 0.0f, 0.0f});
    map.GetSources()[1]->Update(0.1f);
    for (const m3dV& at : {m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.5f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f}})
        EXPECT_FLOAT_EQ(line.ValueAt(at), 0.0f);
}

TEST_F(AiDangerMap, UnitAndLineSourcesEndWithTheirUnit)
{
    // On the heap, so that the test can destroy the unit while the map still lists its sources.
    auto unit = std::make_unique<aiUNIT>();
    ai_test::GiveTeam(*unit, "OPP");
    aiDANGER_MAP& map = Map();
    map.AddUnitSources(unit.get());
    map.OnObjectRemoved(unit.get());
    // The removal only marks the two sources. They stay in the list, and can be read here, until
    // the next Update purges them.
    EXPECT_TRUE(map.GetSources()[0]->IsFinished());
    EXPECT_TRUE(map.GetSources()[1]->IsFinished());
    AddSystem(1);
    map.Update(0.1f);
    EXPECT_TRUE(map.GetSources().IsEmpty());

    map.AddUnitSources(unit.get());
    // This time OnObjectRemoved is not called by the test; destroying the unit is enough to end
    // both sources.
    unit.reset();
    map.Update(0.1f);
    EXPECT_TRUE(map.GetSources().IsEmpty());
}

TEST_F(AiDangerMap, SystemsInUseAreRegisteredOnceAndTheResetClearsTheMap)
{
    const int16_t a = AddSystem(2);
    m_system->UseNavSystem(a);
    m_system->UseNavSystem(a);   // already in use: not registered twice
    EXPECT_EQ(Map().GetEntries().Count(), 2);
    EXPECT_EQ(m_system->GetNavSystemsInUse().Count(), 1);
    m_system->ReleaseNavSystem(a);
    EXPECT_TRUE(Map().GetEntries().IsEmpty());
    EXPECT_TRUE(m_system->GetNavSystemsInUse().IsEmpty());

    m_system->UseNavSystem(a);
    aiUNIT unit;
    m_system->ActivateUnit(&unit);
    m_system->AddDangerObject(nullptr, 0);
    // The one source is the unit's: without a side it gets no line source, and the null object
    // adds nothing.
    EXPECT_EQ(Map().GetSources().Count(), 1);
    m_system->Reset();
    EXPECT_TRUE(Map().GetSources().IsEmpty());
    // Had Reset kept the list, UseNavSystem would take the system as already in use and leave the
    // map without its entries.
    EXPECT_TRUE(Map().GetEntries().IsEmpty());
    // A system in use before the reset is registered again when entered.
    EXPECT_TRUE(m_system->GetNavSystemsInUse().IsEmpty());
    m_system->UseNavSystem(a);
    EXPECT_EQ(Map().GetEntries().Count(), 2);
}

// A player's entry standing at a point.
class AT_ENTRY : public aiPLAYER_ENTRY {
public:
    explicit AT_ENTRY(const m3dV& at) : m_at(at) {}
    m3dV GetPosition() const override { return m_at; }

private:
    m3dV m_at;
};

TEST_F(AiDangerMap, TeamCrowdingCountsLivingMatesOnly)
{
    aiUNIT self;
    aiUNIT mate;
    aiUNIT enemy;
    aiUNIT dead;
    // The second argument is the team: self, mate and dead share 1, and the enemy has 2.
    aiUNIT_ENTRY selfEntry(&self, 1);
    aiUNIT_ENTRY mateEntry(&mate, 1);
    aiUNIT_ENTRY enemyEntry(&enemy, 2);
    aiUNIT_ENTRY deadEntry(&dead, 1);
    self.GetAiData().entry = &selfEntry;
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    const m3dV point = {0.0f, 0.0f, 0.0f};
    self.SetPosition(point);
    enemy.SetPosition(point);
    dead.SetPosition(point);
    mate.SetPosition({100.0f, 0.0f, 0.0f});

    dsVECTOR<aiUNIT_ENTRY*>& entries = m_system->GetUnitEntries();
    entries.Push(&selfEntry);
    entries.Push(nullptr);
    entries.Push(&enemyEntry);
    entries.Push(&deadEntry);
    // Self, enemy and dead all stand on the point, and each would add 100 if it were counted. The
    // null entry is passed over too.
    EXPECT_EQ(aiTeamCrowding(&self, point), 0.0f);   // no living mate near
    EXPECT_EQ(deadEntry.GetPosition().x, aiDEAD_ENTRY_COORD);
    // The dead stand there.
    EXPECT_FLOAT_EQ(aiTeamCrowding(&self, {aiDEAD_ENTRY_COORD, aiDEAD_ENTRY_COORD, aiDEAD_ENTRY_COORD}), 100.0f);

    // Until now the mate was not in the list, so its position had no effect.
    entries.Push(&mateEntry);
    mate.SetPosition({1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(aiTeamCrowding(&self, point), 50.0f);
    mate.SetPosition({0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(aiTeamCrowding(&self, point), 100.0f);
}

TEST_F(AiDangerMap, PlayerProximityByDistance)
{
    // With no player entries the answer is 0.
    EXPECT_EQ(aiPlayerProximity({0.0f, 0.0f, 0.0f}), 0.0f);
    AT_ENTRY player({0.0f, 0.0f, 0.0f});
    m_system->GetPlayerEntries().Push(nullptr);
    m_system->GetPlayerEntries().Push(&player);
    struct CASE {
        float distance;
        float value;
    };
    // The values follow 100 - 50 d squared, held at 0 beyond sqrt(2). The comparison is a near one
    // because the rounded root does not square to exactly 2.
    for (const CASE& c : {CASE{0.0f, 100.0f}, CASE{1.0f, 50.0f}, CASE{std::sqrt(2.0f), 0.0f}, CASE{5.0f, 0.0f}})
        EXPECT_NEAR(aiPlayerProximity({0.0f, 0.0f, c.distance}), c.value, 1e-4f) << c.distance;
}

}   // namespace
