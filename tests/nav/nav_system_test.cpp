// Nav systems: bounds and the small-system test, copying and deletion, node
// sets, and the link operation behind the four script functions with its
// refusals and penalty reports.
#include "engine/nav/nav_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Drives nav systems through a manager: filling them with waypoints, measuring their bounds,
// copying, deleting and linking. Three kinds of number meet here: a system's index in the manager,
// a waypoint's id in the manager, and the local index a graph gives a waypoint once it is a node.
// Link takes waypoint names, brings a missing end in when the other is already a node, and opens
// the edges. With notifyPenalties set it also tells the penalty map, whose part REPORTS plays by
// recording the arguments for comparison.
class REPORTS : public navPENALTY_MAP {
public:
    void ReportLink(int16_t system, int16_t localA, int16_t localB, uint16_t idA, uint16_t idB) override
    {
        calls.push_back({system, localA, localB, idA, idB});
    }
    float GetNodePenalty(navNODE*) override { return navDEFAULT_PENALTY; }
    std::vector<std::vector<int>> calls;
};

// The system starts with w0 alone while w1 to w3 exist only in the manager, so the tests can watch
// Link bring them in. As the first system added it has index 0, which the expected reports rely
// on.
class NavSystem : public NavTest {
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        m_system = m_manager.AddSystem("ns");
        for (int i = 0; i < 4; ++i)
            m_ids[i] = Waypoint(dsStrFormat("w%d", i).CStr(), {float(i), 0.0f, 0.0f});
        m_system->AddNode(uint16_t(m_ids[0]));
    }
    int32_t Local(int i) const { return m_system->Graph().FindById(m_ids[i]); }

    navSYSTEM* m_system = nullptr;
    int32_t m_ids[4] = {};
};

TEST_F(NavTest, TenNodesMakeASmallSystemElevenAtOnePointDoNot)
{
    struct CASE {
        int nodes;
        float spacing;
        uint8_t small;
    };
    // The node count decides, not the extent: 10 nodes spread over 900 units are small, 11 at a
    // single point are not.
    for (const CASE& c : {CASE{10, 100.0f, 1}, CASE{11, 0.0f, 0}, CASE{11, 0.0f, 0}, CASE{0, 0.0f, 1}}) {
        m_manager.Reset();
        navSYSTEM* system = m_manager.AddSystem("s");
        for (int i = 0; i < c.nodes; ++i)
            system->AddNode(uint16_t(Waypoint(dsStrFormat("n%d", i).CStr(), {c.spacing * float(i), 5.0f, 0.0f})));
        system->UpdateBounds();
        EXPECT_EQ(system->isSmall, c.small) << c.nodes;
        if (c.nodes == 11) {
            // All nodes sit at (0, 5, 0), so the box is nothing but margin: 6 by 9 by 6, with the
            // diagonal sqrt(36 + 81 + 36) = 12.369. Its top is at y = 11, which puts 10.5 inside
            // and 11.5 outside.
            const m3dV size = system->bounds.max - system->bounds.min;
            EXPECT_NEAR(size.x, 6.0f, 1e-4f);
            EXPECT_NEAR(size.y, 9.0f, 1e-4f);
            EXPECT_NEAR(size.z, 6.0f, 1e-4f);
            EXPECT_NEAR(size.Length(), 12.369f, 1e-3f);
            EXPECT_NEAR(system->bounds.max.y, 5.0f + 1.0f + 2.0f + 3.0f, 1e-4f);
            EXPECT_TRUE(system->ContainsPoint({0.0f, 10.5f, 0.0f}));
            EXPECT_FALSE(system->ContainsPoint({0.0f, 11.5f, 0.0f}));
        }
    }
}

TEST_F(NavTest, DeletedNodesStayOutOfTheBounds)
{
    navSYSTEM* system = m_manager.AddSystem("s");
    for (int i = 0; i < 3; ++i)
        system->AddNode(uint16_t(Waypoint(dsStrFormat("n%d", i).CStr(), {0, 0, 0}, navNODE_DELETED)));
    system->AddNode(9999);   // an id no waypoint has
    system->UpdateBounds();
    // Without a live node there is no box, and ContainsPoint answers false even for the point
    // where the deleted nodes stand.
    EXPECT_FALSE(system->HasBounds());
    EXPECT_FALSE(system->ContainsPoint({0, 0, 0}));
    EXPECT_NEAR(system->up.y, 1.0f, 1e-5f);   // normalised: within the estimate's error
    EXPECT_EQ(system->up.x, 0.0f);
    EXPECT_EQ(system->up.z, 0.0f);
    EXPECT_EQ(system->isSmall, 1);
}

TEST_F(NavSystem, AssigningCopiesTheScaleAndResetsThePenalties)
{
    m_system->penaltyScale = 20.0f;
    m_system->penaltyZ = 7.0f;
    m_system->penaltyA = 3;
    m_system->notifyPenalties = 1;
    m_system->isStatic = 1;
    m_system->FindOrCreateNodeSet("w");
    navSYSTEM* other = m_manager.AddSystem("other");
    // Assign neither copies nor resets penaltyRefA: the target's own 12 has to survive.
    other->penaltyRefA = 12;
    other->Assign(*m_system);
    EXPECT_EQ(other->name, dsSTRING("ns"));
    EXPECT_EQ(other->penaltyScale, 20.0f);
    EXPECT_EQ(other->penaltyZ, 0.0f);
    EXPECT_EQ(other->penaltyA, 0);
    EXPECT_EQ(other->notifyPenalties, 0);
    EXPECT_EQ(other->penaltyRefA, 12);
    EXPECT_EQ(other->isStatic, 1);
    EXPECT_EQ(other->NodeCount(), 1);
    ASSERT_EQ(other->GetNodeSets().Count(), 1);
    EXPECT_EQ(other->GetNodeSets()[0]->GetOwner(), other);
    EXPECT_EQ(other->Graph().owner, other);
    other->Assign(*other);
    EXPECT_EQ(other->NodeCount(), 1);

    m_system->Delete();
    EXPECT_EQ(m_system->name, dsSTRING(navDELETED_NAME));
    EXPECT_TRUE(m_system->IsEmpty());
    EXPECT_EQ(m_system->isSmall, 1);
    EXPECT_TRUE(m_system->GetNodeSets().IsEmpty());
    EXPECT_EQ(m_manager.SystemCount(), 2);   // the slot stays
}

TEST_F(NavSystem, NodeSetsGatherTheNamesThatBeginWithTheirName)
{
    m_system->AddNode(uint16_t(m_ids[1]));
    m_system->AddNode(uint16_t(Waypoint("other", {0, 0, 0})));
    navNODE_SET* set = m_system->FindOrCreateNodeSet("w");
    ASSERT_NE(set, nullptr);
    // w2 and w3 also begin with w but are not nodes of this system, so only w0 and w1 are
    // gathered.
    EXPECT_EQ(set->Count(), 2);
    EXPECT_TRUE(set->ContainsId(m_ids[1]));
    EXPECT_EQ(set->IdAt(1), m_ids[1]);
    EXPECT_EQ(set->IdAt(2), -1);
    EXPECT_EQ(set->NodeAt(0), &Node(m_ids[0]));
    EXPECT_EQ(m_system->FindOrCreateNodeSet("w"), set);
    EXPECT_EQ(m_system->FindOrCreateNodeSet("zz"), nullptr);
    EXPECT_EQ(m_system->FindOrCreateNodeSet(""), nullptr);
    EXPECT_EQ(set->Add(0), 0);
    m_system->RemoveNode(m_ids[0]);
    EXPECT_EQ(set->Count(), 1);
    EXPECT_EQ(Local(1), 1);   // the index stays
}

TEST_F(NavSystem, LinkingGrowsTheSystemFromANodeItHas)
{
    struct CASE {
        const char* a;
        const char* b;
        bool doLink, twoWay;
        bool answer;
        const char* error;
    };
    // The cases run in order on one system, which holds only w0 at first. The first brings in w1,
    // so the last can start from w1 and bring in w2; w2 and w3 together are refused because
    // neither is a node yet. Unlinking needs both ends to be nodes and adds none, hence the
    // refusal of w3 and w1.
    const CASE cases[] = {
        {"w0", "w1", true, true, true, "unknown error"},
        {"w2", "w3", true, true, false, "waypoints not in the nav system"},
        {"w1", "nowhere", true, true, false, "no waypoint \"nowhere\""},
        {"w3", "w1", false, false, false, "waypoint not in the nav system"},
        {"w1", "w2", true, false, true, "unknown error"},
    };
    for (const CASE& c : cases) {
        dsSTRING error("unknown error");
        EXPECT_EQ(m_system->Link(c.a, c.b, c.doLink, c.twoWay, "", &error), c.answer) << c.a << c.b;
        EXPECT_EQ(error, dsSTRING(c.error)) << c.a << c.b;
    }
    EXPECT_EQ(m_system->NodeCount(), 3);   // w3 never got in
    EXPECT_TRUE(m_system->Graph().HasOpenEdge(Local(0), Local(1)));
    EXPECT_TRUE(m_system->Graph().HasOpenEdge(Local(1), Local(0)));
    EXPECT_TRUE(m_system->Graph().HasOpenEdge(Local(1), Local(2)));
    EXPECT_FALSE(m_system->Graph().HasOpenEdge(Local(2), Local(1)));
    // Unlinking one way closes only the edge from a to b; the two-way call after it closes the
    // remaining one, though the opposite edge is already closed.
    EXPECT_TRUE(m_system->Link("w0", "w1", false, false, nullptr));
    EXPECT_FALSE(m_system->Graph().HasOpenEdge(Local(0), Local(1)));
    EXPECT_TRUE(m_system->Graph().HasOpenEdge(Local(1), Local(0)));
    EXPECT_TRUE(m_system->Link("w1", "w0", false, true, nullptr));
    EXPECT_FALSE(m_system->Graph().HasOpenEdge(Local(1), Local(0)));
}

TEST_F(NavSystem, ASmartObjectNameGoesOnTheLinkFromAToBOnly)
{
    ASSERT_TRUE(navLinkByName("ns", "w0", "w1", true, true, "lift"));
    const navEDGE_DATA* ab = m_system->EdgeDataBetween(m_ids[0], m_ids[1]);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->smtObjName, dsSTRING("lift"));
    EXPECT_EQ(ab->objIndex, -1);
    EXPECT_EQ(m_system->EdgeDataBetween(m_ids[1], m_ids[0]), nullptr);
    dsSTRING error;
    EXPECT_FALSE(navLinkByName("nope", "w0", "w1", true, true, "", &error));
    EXPECT_EQ(error, dsSTRING("no nav system \"nope\""));
}

TEST_F(NavSystem, UnusableOrUnsystemedWaypointsAsTheLinkSays)
{
    Node(m_ids[1]).flags |= navNODE_BLOCKED_B;
    EXPECT_FALSE(m_system->Link("w0", "w1", true, true, ""));
    EXPECT_EQ(m_system->NodeCount(), 1);
    // A transition node's links are made again; any other node makes the
    // next pass look at every transition node.
    Node(m_ids[1]).flags = navNODE_ACTIVE | navNODE_UNSYSTEMED | navNODE_TRANSITION | navNODE_TRANSITION_DONE;
    EXPECT_TRUE(m_system->Link("w0", "w1", true, false, ""));
    const navEDGE_DATA* data = m_system->EdgeDataBetween(m_ids[0], m_ids[1]);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, navEDGE_UNSYSTEMED);
    EXPECT_EQ(Node(m_ids[1]).flags & navNODE_TRANSITION_DONE, 0u);
    EXPECT_EQ(m_manager.dynamicLinksChanged, 1);
    EXPECT_EQ(m_manager.transitionsDirty, 0);
    // The edge is taken away first so that the next Link makes it anew under the changed flags.
    m_system->Link("w0", "w1", false, true, "");
    Node(m_ids[1]).flags = navNODE_ACTIVE | navNODE_UNSYSTEMED | navNODE_TRANSITION_DONE;
    EXPECT_TRUE(m_system->Link("w0", "w1", true, false, ""));
    EXPECT_NE(Node(m_ids[1]).flags & navNODE_TRANSITION_DONE, 0u);
    EXPECT_EQ(m_manager.transitionsDirty, 1);
}

TEST_F(NavSystem, LinksReportNewNodesWhenThePenaltyMapAsks)
{
    REPORTS reports;
    m_manager.SetPenaltyMap(&reports);
    m_system->Link("w0", "w1", true, true, "");
    EXPECT_TRUE(reports.calls.empty());
    m_system->notifyPenalties = 1;
    m_system->Link("w2", "w0", true, true, "");
    m_system->Link("w2", "w0", true, true, "");
    navEDGE* ab = nullptr;
    m_system->AddTwoWayEdges(uint16_t(m_ids[3]), uint16_t(m_ids[0]), &ab, nullptr);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->word & 0x83, 0x83);
    // Each row is system, localA, localB, idA, idB, and -1 stands for an end that was a node
    // already. w2 enters as local index 2, after w0 and w1; the repeated link adds nothing yet
    // still reports, with -1 twice. AddTwoWayEdges brings in w3 as 3 and reports in the same way.
    const std::vector<std::vector<int>> expected = {
        {0, 2, -1, m_ids[2], m_ids[0]},
        {0, -1, -1, m_ids[2], m_ids[0]},
        {0, 3, -1, m_ids[3], m_ids[0]},
    };
    EXPECT_EQ(reports.calls, expected);
    // The map is a local of this test while the manager lives on into TearDown, so the pointer is
    // taken back first.
    m_manager.SetPenaltyMap(nullptr);
}

TEST_F(NavSystem, TheManagerHoldsSixtyFourSystems)
{
    // The fixture's system has index 0, so s1 to s63 fill the rest and each name matches its
    // index.
    for (int i = 1; i < navMAX_SYSTEMS; ++i)
        ASSERT_NE(m_manager.AddSystem(dsStrFormat("s%d", i).CStr()), nullptr);
    EXPECT_EQ(m_manager.AddSystem("one more"), nullptr);
    EXPECT_EQ(m_manager.FindSystem("s63"), 63);
    EXPECT_EQ(m_manager.FindSystem("S63"), -1);
    for (int32_t id : {-1, 64, 0x8000})
        EXPECT_EQ(navGetSystemById(id), nullptr) << id;
    EXPECT_EQ(navGetSystemById(63)->name, dsSTRING("s63"));
    m_manager.Reset();
    EXPECT_EQ(m_manager.SystemCount(), 0);
    EXPECT_EQ(navGetSystemById(0), nullptr);
    // The new system takes slot 0, where ns held a node; it must come up empty with its defaults
    // restored.
    ASSERT_NE(m_manager.AddSystem("fresh"), nullptr);
    EXPECT_TRUE(m_manager.GetSystemAt(0)->IsEmpty());
    EXPECT_EQ(m_manager.GetSystemAt(0)->penaltyZ, -1.0f);
}

}   // namespace
