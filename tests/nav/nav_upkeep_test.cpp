// The navigation manager's maintenance: the autolink queue and the links it
// makes (the budget, inactive nodes, unsystemed nodes one way), relinking
// and removal, link groups, the contact test, and obstacles from pending to
// applied and back, over a scene of the test's own.
#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// A host whose obstacles are the instances given boxes, and whose link
// objects all face.
class UPKEEP_HOST : public nav_test::HOST {
public:
    bool IsBlockerWorkSuspended() const override { return suspended; }
    // Looks the instance up by pointer in the list the test filled. An instance without an entry
    // returns false and leaves `out` unwritten, so a caller may read the box only after true.
    bool GetBlockerBox(objINSTANCE* instance, m3dOBOX& out) const override
    {
        for (const auto& b : boxes)
            if (b.first == instance) {
                out = b.second;
                return true;
            }
        return false;
    }
    bool RegisterObstacle(entENTITY*) override { return true; }
    bool HasLinkObjects() const override { return true; }
    int32_t LinkObjectFlags(navNODE&) override { return 0x8; }

    std::vector<std::pair<objINSTANCE*, m3dOBOX>> boxes;
    bool suspended = false;
};

class NavUpkeep : public phystest::CurrentSceneFixture {
protected:
    // The host gets its manager before navSetAiHost installs it, and both steps come before
    // AddSystem, so the system is added with a complete host in place. The system pointer is
    // fetched afresh for each test, after the Reset.
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        m_manager.Reset();
        m_host.manager = &m_manager;
        navSetAiHost(&m_host);
        m_system = m_manager.AddSystem("s");
    }
    // The installed host is a member of this fixture and dies with it, so the global pointer is
    // cleared first, while the scene still stands.
    void TearDown() override
    {
        navSetAiHost(nullptr);
        CurrentSceneFixture::TearDown();
    }
    // Registers the node with the manager only; it enters the system's graph later, through an
    // edge, AddNode or linking. The flags are assigned, not or'ed, so passing 0 gives an inactive
    // node.
    int32_t Waypoint(const char* name, const m3dV& centre, uint32_t flags = navNODE_ACTIVE)
    {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(centre);
        node.flags = flags;
        return m_manager.AddWaypoint(node);
    }
    // Dereferences without a check, so the id must be one the manager handed out.
    navNODE& Node(int32_t id) { return *m_manager.GetWaypointAt(id); }
    // A node on an object placement at `at` facing `direction`.
    static navNODE Directed(const char* name, const m3dV& at, const m3dV& direction, uint32_t flags)
    {
        navNODE node{dsSTRING(name)};
        m3dMATR m;
        m.SetIdentity();
        m.SetTranslation(at.x, at.y, at.z);
        auto* shape = new navSHAPE_OBJECT_DIR(navSHAPE_OBJECT(dsSTRING(name), m));
        shape->SetDirection(direction);
        node.SetShape(shape);
        // Or'ed in, unlike in Waypoint, so bits that the constructor or SetShape may have set are
        // kept.
        node.flags |= flags;
        return node;
    }
    // A row of linked waypoints one apart along x from x0, the system's
    // bounds made around them.
    std::vector<int32_t> Row(int n, float x0 = 0.0f)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(Waypoint(dsStrFormat("r%d", i).CStr(), {x0 + float(i), 0.0f, 0.0f}));
        // Makes n - 1 links: in Row(3) the middle node r1 has two edges and each end has one.
        for (int i = 0; i + 1 < n; ++i)
            m_system->AddTwoWayEdges(uint16_t(ids[size_t(i)]), uint16_t(ids[size_t(i + 1)]), nullptr, nullptr);
        // Comes after the edges, since they bring the nodes into the system. Relinking tests a
        // node against these bounds, so with stale bounds it could refuse nodes that lie beside
        // the row.
        m_system->UpdateBounds();
        return ids;
    }
    // Graph calls take local indices, not waypoint ids, hence the FindById first. The answer 0
    // stands both for a node outside the graph and for a node in it without edges.
    int32_t EdgesOf(int32_t id) const
    {
        const navGRAPH& graph = m_system->Graph();
        const int32_t local = graph.FindById(id);
        return local < 0 ? 0 : graph.EntryAt(local)->edges.Count();
    }

    navMANAGER m_manager;
    UPKEEP_HOST m_host;
    navSYSTEM* m_system = nullptr;
};

TEST_F(NavUpkeep, TheQueueHoldsAnIdOnceAndPutsUnsystemedNodesFirst)
{
    const int32_t a = Waypoint("a", {0, 0, 0});
    const int32_t b = Waypoint("b", {1, 0, 0});
    const int32_t blocked = Waypoint("x", {2, 0, 0}, navNODE_ACTIVE | navNODE_BLOCKED_A);
    const int32_t loose = Waypoint("u", {3, 0, 0}, navNODE_ACTIVE | navNODE_UNSYSTEMED);
    // The second a is dropped, the blocked node is refused, and so is 30000, an id no waypoint
    // has. The unsystemed node arrives last yet goes to the front, which leaves loose, a, b.
    m_manager.QueueAutolink(a);
    m_manager.QueueAutolink(b);
    m_manager.QueueAutolink(a);
    m_manager.QueueAutolink(blocked);
    m_manager.QueueAutolink(30000);
    m_manager.QueueAutolink(loose);
    const dsVECTOR<uint16_t>& queue = m_manager.GetAutolinkQueue();
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue[0], loose);
    EXPECT_EQ(queue[1], a);
    EXPECT_EQ(queue[2], b);
}

TEST_F(NavUpkeep, AQueuedNodeIsLinkedIntoTheSystemAroundItWithinTheBudget)
{
    const std::vector<int32_t> row = Row(6);
    std::vector<int32_t> fresh;
    // Each fresh node sits between two row nodes and 1 to the side: f0 at (0.5, 0, 1) is about
    // 1.12 from both r0 and r1.
    for (int i = 0; i < 4; ++i)
        fresh.push_back(Waypoint(dsStrFormat("f%d", i).CStr(), {float(i) + 0.5f, 0.0f, 1.0f}));
    for (int32_t id : fresh)
        m_manager.QueueAutolink(id);
    int updates = 0;
    // The cap of ten ends the loop if the queue never drains; the edge checks below then fail
    // instead of the test hanging. peakWork is cleared before each Update, so the limit is checked
    // for one update at a time.
    while (!m_manager.GetAutolinkQueue().IsEmpty() && updates < 10) {
        m_manager.peakWork = 0;
        m_manager.Update();
        ++updates;
        // One node's work (20 for a search, 100 once a sweep ran) may pass
        // the budget; nothing runs after it.
        EXPECT_LE(m_manager.peakWork, navWORK_BUDGET + 120) << updates;
    }
    EXPECT_GT(updates, 1);   // four nodes of 120 each do not fit one budget
    for (int32_t id : fresh)
        EXPECT_GT(EdgesOf(id), 0) << id;
    EXPECT_TRUE(
        m_system->Graph().HasOpenEdge(m_system->Graph().FindById(fresh[0]), m_system->Graph().FindById(row[0])));
}

TEST_F(NavUpkeep, AnInactiveNodeStopsAfterFiveLinksAnUnsystemedOneLinksOneWay)
{
    // Eight row nodes are more than the five links expected, so the row itself does not set the
    // count.
    Row(8);
    const int32_t idle = Waypoint("idle", {3.5f, 0.0f, 0.5f}, 0);
    m_manager.LinkNodeIntoSystem(*m_system, idle, Node(idle), {3.5f, 0.0f, 0.5f});
    EXPECT_EQ(EdgesOf(idle), 5);

    // Row's ids were not kept, so the neighbour is read back from the graph: entry 0, taken as r0,
    // right beside the loose node.
    const std::vector<int32_t> row = {m_system->Graph().IdAt(0)};
    const int32_t loose = Waypoint("loose", {0.0f, 0.0f, 0.5f}, navNODE_ACTIVE | navNODE_UNSYSTEMED);
    // Zeroed here so that linking the idle node cannot add to the count checked below.
    m_manager.dynamicLinksChanged = 0;
    m_manager.LinkNodeIntoSystem(*m_system, loose, Node(loose), {0.0f, 0.0f, 0.5f});
    const navGRAPH& graph = m_system->Graph();
    const int32_t l = graph.FindById(loose), r0 = graph.FindById(row[0]);
    ASSERT_GE(l, 0);
    // Active: from its neighbours to it only, marked as made for it.
    EXPECT_TRUE(graph.HasOpenEdge(r0, l));
    EXPECT_FALSE(graph.HasOpenEdge(l, r0));
    const navEDGE_DATA* data = graph.EdgeData(r0, l);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, navEDGE_UNSYSTEMED);
    EXPECT_EQ(m_manager.dynamicLinksChanged, 1);
}

TEST_F(NavUpkeep, RelinkingAndRemovalAnswerWithTheirReasons)
{
    const std::vector<int32_t> row = Row(3);
    dsSTRING error;
    m_system->isStatic = 1;
    EXPECT_FALSE(m_manager.RelinkNodeToSystem(Node(row[1]), *m_system, row[1], &error));
    EXPECT_EQ(error, dsSTRING("Nav System is static."));
    // The refusal must come before any edge is dropped: r1 still has its links to r0 and r2.
    EXPECT_EQ(EdgesOf(row[1]), 2);
    m_system->isStatic = 0;
    // The row spans x from 0 to 2, so x = 500 is far outside the system's bounds.
    const int32_t far = Waypoint("far", {500, 0, 0});
    EXPECT_FALSE(m_manager.RelinkNodeToSystem(Node(far), *m_system, far, &error));
    EXPECT_EQ(error, dsSTRING("Out of bounding box."));
    EXPECT_TRUE(m_manager.RelinkNodeToSystem(Node(row[1]), *m_system, row[1], &error));
    EXPECT_GT(EdgesOf(row[1]), 0);

    EXPECT_TRUE(m_manager.RemoveNodeFromSystem(*m_system, row[2], &error));
    // The first removal took the node out of the graph, so repeating it fails with a reason and
    // does no more.
    EXPECT_FALSE(m_manager.RemoveNodeFromSystem(*m_system, row[2], &error));
    EXPECT_EQ(error, dsSTRING("WP not found in NS."));
    // The relink of this node was refused above, so it never entered the graph and there is
    // nothing to remove.
    EXPECT_FALSE(m_manager.RemoveNodeFromSystem(*m_system, far, &error));
}

TEST_F(NavUpkeep, TheContactTestTakesNodesOfTwoGroupsSideBySideAtTheirDistance)
{
    // Both facing +z, side by side along x.
    struct CASE {
        float distance;
        const char* groupB;
        m3dV directionB;
        bool accepted;
    };
    // With facing alike, 1.3 to 6.2 apart is accepted, while 1.2 and 7.0 are refused. The other
    // refusals keep a good distance of 1.5 and change one thing: the same group "ga" under another
    // member name, a name without a group, a direction turned 45 degrees, and the opposite
    // direction.
    const CASE cases[] = {
        {1.3f, "gb|1", {0, 0, 1}, true},   {1.5f, "gb|1", {0, 0, 1}, true},  {6.2f, "gb|1", {0, 0, 1}, true},
        {7.0f, "gb|1", {0, 0, 1}, false},  {1.2f, "gb|1", {0, 0, 1}, false}, {1.5f, "ga|2", {0, 0, 1}, false},
        {1.5f, "plain", {0, 0, 1}, false}, {1.5f, "gb|1", {1, 0, 1}, false}, {1.5f, "gb|1", {0, 0, -1}, false},
    };
    for (const CASE& c : cases) {
        const navNODE a = Directed("ga|1", {0, 0, 0}, {0, 0, 1}, navNODE_ACTIVE);
        const navNODE b = Directed(c.groupB, {c.distance, 0, 0}, c.directionB, navNODE_ACTIVE);
        EXPECT_EQ(navIsContactAccepted(a, b), c.accepted) << c.distance << " " << c.groupB;
    }
    // A distance of 2 lies inside the accepted range, so from here on the flags alone decide:
    // equal sides are refused and opposite sides accepted.
    const navNODE a = Directed("ga|1", {0, 0, 0}, {0, 0, 1}, navNODE_ACTIVE | navNODE_SIDE_A);
    EXPECT_FALSE(navIsContactAccepted(a, Directed("gb|1", {2, 0, 0}, {0, 0, 1}, navNODE_ACTIVE | navNODE_SIDE_A)));
    EXPECT_TRUE(navIsContactAccepted(a, Directed("gb|1", {2, 0, 0}, {0, 0, 1}, navNODE_ACTIVE | navNODE_SIDE_B)));
    // This partner is neither active nor given a side, and is refused.
    EXPECT_FALSE(navIsContactAccepted(a, Directed("gb|1", {2, 0, 0}, {0, 0, 1}, 0)));
}

TEST_F(NavUpkeep, TwoFacingNodesOfAGroupAreLinkedWithTheGroupFlag)
{
    Row(2);
    const uint32_t grouped = navNODE_ACTIVE | navNODE_LINK_GROUP | 0x40000;
    // a looks along +x and b, 1.5 further on, looks back along -x, so the two face each other. c
    // has the same group name but stands 8 away from a along z.
    const int32_t a = m_manager.AddWaypoint(Directed("door|a", {0.0f, 0.0f, 1.0f}, {1, 0, 0}, grouped));
    const int32_t b = m_manager.AddWaypoint(Directed("door|b", {1.5f, 0.0f, 1.0f}, {-1, 0, 0}, grouped));
    const int32_t c = m_manager.AddWaypoint(Directed("door|c", {0.0f, 0.0f, 9.0f}, {1, 0, 0}, grouped));
    // AddNode puts the nodes into the graph without edges and nothing is queued for autolinking,
    // so the edges found after the flush come from the group.
    for (int32_t id : {a, b, c}) {
        m_system->AddNode(uint16_t(id));
        m_manager.AddToLinkGroup(Node(id), id);
    }
    ASSERT_EQ(m_manager.GetLinkGroups().Count(), 1);
    EXPECT_EQ(m_manager.GetLinkGroups()[0].ids.Count(), 3);
    m_manager.Flush();
    EXPECT_TRUE(m_manager.GetLinkGroups().IsEmpty());
    const navEDGE_DATA* data = m_system->EdgeDataBetween(a, b);
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, navEDGE_LINK_GROUP);
    ASSERT_NE(m_system->EdgeDataBetween(b, a), nullptr);
    EXPECT_EQ(m_system->EdgeDataBetween(a, c), nullptr);   // 8 apart
    EXPECT_EQ(EdgesOf(c), 0);
}

TEST_F(NavUpkeep, ALinkGroupOfOneIsNeverLinkedAndGroupNamesFollowTheirMarks)
{
    Row(2);
    const int32_t lone = Waypoint("door|a", {0.5f, 0.0f, 1.0f}, navNODE_ACTIVE | navNODE_LINK_GROUP | 0x40000);
    m_manager.AddToLinkGroup(Node(lone), lone);
    // A repeated add must not grow the group: a second id would make this lone node look like a
    // pair.
    m_manager.AddToLinkGroup(Node(lone), lone);
    ASSERT_EQ(m_manager.GetLinkGroups().Count(), 1);
    EXPECT_EQ(m_manager.GetLinkGroups()[0].ids.Count(), 1);
    EXPECT_EQ(m_manager.GetLinkGroups()[0].name, dsSTRING("door"));
    m_manager.Flush();
    EXPECT_TRUE(m_manager.GetLinkGroups().IsEmpty());
    EXPECT_EQ(EdgesOf(lone), 0);

    struct CASE {
        const char* name;
        const char* group;
    };
    // The name is cut at its last '|', so "a|b|c" belongs to "a|b", or at "_HSM_", so "hall_HSM_2"
    // belongs to "hall". A mark at the very start leaves an empty group, the same answer as for a
    // name without a mark.
    for (const CASE& c : {CASE{"a|b|c", "a|b"}, CASE{"hall_HSM_2", "hall"}, CASE{"_HSM_x", ""}, CASE{"plain", ""}}) {
        navNODE node{dsSTRING(c.name)};
        EXPECT_EQ(aiGetLinkGroupName(node), dsSTRING(c.group)) << c.name;
    }
}

TEST_F(NavUpkeep, ObstaclesArePendingThenAppliedAndTakenBackWhenRemoved)
{
    const std::vector<int32_t> row = Row(5);
    objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
    std::vector<entENTITY*> entities;
    // Seven is one more than an update measures, so the limit of six shows as one obstacle left
    // over.
    for (int i = 0; i < 7; ++i) {
        // The instances stand at x = 100 and beyond, clear of the row. What blocks a node is the
        // box the host reports, not the place of the instance.
        objINSTANCE* instance = Place(cube, m3dV{float(i) * 20.0f + 100.0f, 0, 0});
        auto* entity = new entENTITY();
        entity->SetInstance(instance);
        entities.push_back(entity);
        m3dOBOX box;
        // The first box covers waypoint r2 (raised point (2, 0.25, 0)).
        const float x = i == 0 ? 2.0f : 200.0f + float(i) * 3.0f;
        // A corner, three axes and the edge lengths: for i = 0 the box runs from 1.7 to 2.3 in x,
        // from -0.3 to 0.7 in y and from -0.3 to 0.3 in z. For i = 1 it is centred on x = 203, far
        // past the row's end at 4.
        box.Set({x - 0.3f, -0.3f, -0.3f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 1.0f, 0.6f});
        m_host.boxes.push_back({instance, box});
    }
    for (entENTITY* e : entities) {
        m_manager.AddBlocker(e);
        m_manager.AddBlocker(e);   // once
    }
    EXPECT_EQ(m_manager.PendingBlockerCount(), 7);
    // The test runs no scan, so it marks the initial one as done before the first update that has
    // to measure obstacles.
    m_manager.initialScanDone = 1;
    m_manager.Update();   // six measured
    EXPECT_EQ(m_manager.PendingBlockerCount(), 1);
    m_manager.Update();   // the seventh
    EXPECT_EQ(m_manager.PendingBlockerCount(), 0);
    EXPECT_EQ(m_manager.GetBlockerRecords().Count(), 7);
    // The seven records were all still there after the second update, so applying starts only in
    // this one: 7 - 3 = 4 remain. The box over r2 was added first and is among the three applied.
    m_manager.Update();   // three records applied
    EXPECT_EQ(m_manager.GetBlockerRecords().Count(), 4);
    EXPECT_NE(Node(row[2]).flags & navNODE_BLOCKED_A, 0u);
    EXPECT_FALSE(Node(row[1]).flags & navNODE_BLOCKED_A);
    const navGRAPH& graph = m_system->Graph();
    EXPECT_TRUE(graph.EdgeHasBits(graph.FindById(row[1]), graph.FindById(row[2]), navEDGE_BLOCKED));

    // Removed: its marks go with it.
    m_manager.RemoveBlocker(entities[0]->GetInstance());
    m_manager.Update();
    // Both marks must go, the one on the node and the one on the edge from r1; if either stayed,
    // the way through r2 would remain shut.
    EXPECT_FALSE(Node(row[2]).flags & navNODE_BLOCKED_A);
    EXPECT_FALSE(graph.EdgeHasBits(graph.FindById(row[1]), graph.FindById(row[2]), navEDGE_BLOCKED));

    // In full mode a flush does all pending work at once.
    for (entENTITY* e : entities)
        m_manager.AddBlocker(e);
    // Here one call both measures and applies all seven, which took several updates above.
    m_manager.Flush();
    EXPECT_EQ(m_manager.PendingBlockerCount(), 0);
    EXPECT_FALSE(m_manager.GetAppliedBlockers().IsEmpty());
    EXPECT_NE(Node(row[2]).flags & navNODE_BLOCKED_A, 0u);
    // Obstacles whose entities end give their nodes back.
    for (entENTITY* e : entities) {
        // No RemoveBlocker is called for these. The applied list has to empty through the end of
        // the entities and the flush below.
        e->SetInstance(nullptr);
        delete e;
    }
    m_manager.Flush();
    EXPECT_TRUE(m_manager.GetAppliedBlockers().IsEmpty());
    EXPECT_FALSE(Node(row[2]).flags & navNODE_BLOCKED_A);
}

TEST_F(NavUpkeep, ABodilessEntityIsNoObstacle)
{
    entENTITY bodiless;
    // Refused on entry: the count is zero before any Update has run. The entity lives on the
    // stack, so a pointer kept by the manager would outlive it.
    m_manager.AddBlocker(&bodiless);
    m_manager.AddBlocker(nullptr);
    EXPECT_EQ(m_manager.PendingBlockerCount(), 0);
    m_manager.Update();
    EXPECT_TRUE(m_manager.IsIdle());
}

}   // namespace
