// The navigation agent's path builders: compound paths with the meeting
// point once, legs already reached, transition legs between nav systems,
// the named-position legs without nav systems, the nearest resolved node and
// every error text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/ai_nav_agent.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// System "A": a0..a3 along x, one apart, linked both ways, and "iso" linked
// to nothing; system "B": b0..b2 along x at y 10; a crossing a3 -> b0; "C"
// has no crossing.
class NavCompound : public NavTest {
protected:
    // The base fixture runs first, then both systems get their nodes, because AddTransition needs
    // the ids of a3 and b0 and Id can give them only once Chain has recorded those names.
    void SetUp() override
    {
        NavTest::SetUp();
        m_a = m_manager.AddSystem("A");
        m_b = m_manager.AddSystem("B");
        m_manager.AddSystem("C");
        Chain(*m_a, "a", 4, 0.0f);
        Chain(*m_b, "b", 3, 10.0f);
        m_iso = Waypoint("iso", {0.0f, -5.0f, 0.0f});
        // iso joins A without an edge, so it can be resolved as a destination while no search can
        // reach it; FailuresSayWhy depends on that difference.
        m_a->AddNode(uint16_t(m_iso));
        m_manager.GetTransitions().AddTransition(m_a, m_b, uint16_t(Id("a3")), uint16_t(Id("b0")));
        m_agent.SetSystem(m_a->id);
        // Half a unit before a0, which makes a0 the nearest node for tests that do not move the
        // agent.
        m_agent.position = {-0.5f, 0.0f, 0.0f};
    }
    // Makes n waypoints named prefix plus index at x = index, then links neighbours. With "a" and
    // 4 that gives a0 at x 0 up to a3 at x 3, and the pairs a0-a1, a1-a2 and a2-a3.
    void Chain(navSYSTEM& system, const char* prefix, int n, float y)
    {
        for (int i = 0; i < n; ++i) {
            const std::string name = prefix + std::to_string(i);
            m_names.push_back(name);
            m_idsOf.push_back(Waypoint(name.c_str(), {float(i), y, 0.0f}));
            system.AddNode(uint16_t(m_idsOf.back()));
        }
        // A second loop, since Id finds only names already recorded: linking inside the first
        // would look up the next name too early and get m_iso, which is still -1 then. With n of 0
        // or 1 no edge is made.
        for (int i = 0; i + 1 < n; ++i)
            system.AddTwoWayEdges(uint16_t(Id(prefix + std::to_string(i))),
                                  uint16_t(Id(prefix + std::to_string(i + 1))), nullptr, nullptr);
    }
    // Looks a name up among those Chain recorded. Any other name, "iso" included, answers m_iso,
    // so a waypoint made directly in a test has to be used through the id Waypoint returned.
    int32_t Id(const std::string& name) const
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return m_idsOf[i];
        return m_iso;
    }
    // The path's node names, "-" for a point without a node id.
    static std::vector<std::string> Names(const navPATH& path)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < path.Count(); ++i)
            out.push_back(path.NodeIdAt(i) >= 0 ? path.At(i).node.GetName().CStr() : "-");
        return out;
    }
    // The names of the points whose pointFlags have 0x1.
    static std::vector<std::string> Reached(const navPATH& path)
    {
        std::vector<std::string> out;
        // Unlike Names, this gives a flagged point's own node name even when it has no node id, so
        // the start position of a path without nav systems counts here too.
        for (int32_t i = 0; i < path.Count(); ++i)
            if (path.IsPassed(i))
                out.push_back(path.At(i).node.GetName().CStr());
        return out;
    }

    navSYSTEM* m_a = nullptr;
    navSYSTEM* m_b = nullptr;
    int32_t m_iso = -1;
    std::vector<std::string> m_names;
    std::vector<int32_t> m_idsOf;
    aiNAV_AGENT m_agent{nullptr};
};

TEST_F(NavCompound, LegsJoinAtTheirMeetingPointOnce)
{
    using V = std::vector<std::string>;
    struct CASE {
        const char* destination;
        V names;
        V reached;   // points with pointFlags 0x1
    };
    // The unit stands on a1, so the first leg is a1 alone (a search leaves
    // its start out).
    m_agent.position = {1.0f, 0.0f, 0.0f};
    // In the set case a0 is one edge from a1 and a3 is two, so a0 is taken; the way on to a2 leads
    // back through a1, which therefore appears twice but is flagged only as the first leg's goal.
    // In the {B} case the crossing's end b0 is passed without the flag, as are a2 and a3.
    const CASE cases[] = {
        {"a1, a3", {"a1", "a2", "a3"}, {"a1", "a3"}},
        {"a1 a1", {"a1"}, {"a1"}},                   // already there: no leg
        {"a1 a2 {A}", {"a1", "a2"}, {"a1", "a2"}},   // the current system: nothing
        {"a1 (a3 a0) a2", {"a1", "a0", "a1", "a2"}, {"a1", "a0", "a2"}},
        {"a1 {B} b2", {"a1", "a2", "a3", "b0", "b1", "b2"}, {"a1", "b2"}},
    };
    for (const CASE& c : cases) {
        // A fresh path and error for each case, so nothing from the case before can satisfy the
        // checks.
        navPATH path;
        dsSTRING error;
        // Reports and goes on to the next case, where an ASSERT would leave the test at the first
        // failure.
        if (!m_agent.BuildCompoundPath(c.destination, path, false, error)) {
            ADD_FAILURE() << c.destination << ": " << error.CStr();
            continue;
        }
        EXPECT_EQ(Names(path), c.names) << c.destination;
        EXPECT_EQ(Reached(path), c.reached) << c.destination;
    }
}

// Builds the leg from a1 over the crossing a3 -> b0, then blocks b0 and repeats the call under two
// masks. The start a1 is not among the points.
TEST_F(NavCompound, TransitionLegsCarryTheNextSystemAndMayNeedTheUnitsMask)
{
    navPATH path;
    dsSTRING error;
    ASSERT_TRUE(m_agent.BuildTransitionPath(Id("a1"), nullptr, nullptr, m_b, path, error)) << error.CStr();
    ASSERT_EQ(Names(path), (std::vector<std::string>{"a2", "a3", "b0"}));
    // The last point is the node on the far side; its own edge data carries the id of the system
    // being entered in objIndex.
    const navPATH_POINT& crossing = path.At(path.Count() - 1);
    ASSERT_NE(crossing.GetOwnEdgeData(), nullptr);
    EXPECT_EQ(crossing.GetOwnEdgeData()->objIndex, m_b->id);

    // The crossing's end blocked under mask 6 but not under the unit's mask 4.
    Node(Id("b0")).flags |= navNODE_BLOCKED_A;
    // The path still holds the three points of the first build, so the empty check below shows
    // that a failed build clears its output.
    EXPECT_FALSE(m_agent.BuildTransitionPath(Id("a1"), nullptr, nullptr, m_b, path, error));
    EXPECT_EQ(error, dsSTRING("transition links from 'A' to 'B' disabled or not found"));
    EXPECT_TRUE(path.IsEmpty());
    m_agent.nodeMask = navNODE_BLOCKED_B;
    EXPECT_TRUE(m_agent.BuildTransitionPath(Id("a1"), nullptr, nullptr, m_b, path, error)) << error.CStr();
    EXPECT_EQ(path.LastNodeId(), Id("b0"));
}

TEST_F(NavCompound, WithoutNavSystemsEachLegIsANamedPositionAndItsGoal)
{
    m_agent.navSystemsOn = false;
    // No current system is needed in this mode; with nav systems on, the same state gives the
    // error "no nav system".
    m_agent.SetSystem(-1);
    navPATH path;
    dsSTRING error;
    ASSERT_TRUE(m_agent.BuildCompoundPath("a1, b2", path, false, error)) << error.CStr();
    // The unit's position, a1 and b2. No node lies between a1 and b2 although they belong to
    // different systems, since nothing is searched and no crossing is used.
    ASSERT_EQ(path.Count(), 3);
    EXPECT_EQ(dsSTRING(path.At(0).node.GetName()), dsSTRING("ai_pos_0"));
    EXPECT_EQ(path.NodeIdAt(0), -1);
    EXPECT_EQ(path.NodeIdAt(1), Id("a1"));
    EXPECT_EQ(path.NodeIdAt(2), Id("b2"));
    m3dV at;
    path.GetCenterAt(0, at);
    EXPECT_TRUE(nav_test::SameV(at, m_agent.position));
    EXPECT_EQ(Reached(path).size(), 3u);
}

TEST_F(NavCompound, ResolveTakesTheNearestOfTheLastTokenWithinTheLimit)
{
    const int32_t mirror = Waypoint("m", {-2.0f, 0.0f, 0.0f});   // as far from (0,0,0) as a2
    m_a->AddNode(uint16_t(mirror));
    // b1 gets the transition flag so that a bare {B} has a node to resolve to.
    Node(Id("b1")).flags |= navNODE_TRANSITION;
    m_agent.position = {0.0f, 0.0f, 0.0f};
    struct CASE {
        const char* destination;
        int32_t id;
        const navSYSTEM* system;
    };
    // a2 and m are both 2 away, so the one listed first wins, as the swapped pair shows. In "a0
    // (a3 a1)" the unit stands on a0, yet only the last token counts, and a1 at 1 beats a3 at 3.
    // For {B}, b0 is nearer at 10 against about 10.05, but b1 is the flagged one.
    const CASE cases[] = {
        {"(a2 m)", Id("a2"), m_a},
        {"(m a2)", mirror, m_a},
        {"a0 (a3 a1)", Id("a1"), m_a},
        {"{B}", Id("b1"), m_b},
    };
    for (const CASE& c : cases) {
        // Starts at -2, a value the call does not answer, so the -1 of a failure is known to have
        // been written.
        int32_t id = -2;
        navSYSTEM* system = nullptr;
        dsSTRING error;
        const navNODE* node = m_agent.ResolveDestination(c.destination, id, system, false, error);
        EXPECT_EQ(node != nullptr, true) << c.destination << ": " << error.CStr();
        EXPECT_EQ(id, c.id) << c.destination;
        EXPECT_EQ(system, c.system) << c.destination;
    }
    m_agent.position = {1500.0f, 0.0f, 0.0f};   // 1497 from a3
    int32_t id = -2;
    navSYSTEM* system = nullptr;
    dsSTRING error;
    // a3 exists and is in the current system; distance alone rules it out, and that failure has no
    // message of its own beyond "unknown error".
    EXPECT_EQ(m_agent.ResolveDestination("a3", id, system, false, error), nullptr);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(error, dsSTRING("unknown error"));
}

TEST_F(NavCompound, FailuresSayWhy)
{
    struct CASE {
        const char* destination;
        bool nsOn;
        bool system;
        const char* build;     // BuildCompoundPath's error
        const char* resolve;   // ResolveDestination's; null: it succeeds
    };
    // The two calls part ways in the last three cases. {A} is no change for a compound path but no
    // destination for resolving; iso resolves although no edge leads to it; C lacks a crossing for
    // the path and has no nodes to resolve to.
    const CASE cases[] = {
        {"a1", true, false, "no nav system", "no nav system"},
        {"  ", true, true, "destination is empty", "destination is empty"},
        {"(a1", true, true, "incorrect wp set at 0", "incorrect wp set at 0"},
        {"{Z}", true, true, "Nav System 'Z' not found!", "Nav System 'Z' not found!"},
        {"{A}", false, true, "nav system change in compound path are disabled since NS not supported",
         "nav system change in compound path are disabled since NS not supported"},
        {"{A}", true, true, nullptr, "already in Nav System 'A'!"},
        {"iso", true, true, "can't build path to 'iso'!", nullptr},
        {"{C}", true, true, "can't build path between 'A' and 'C' navsystems: no valid path from 'A' to 'C'",
         "all wp from '{C}' are disabled!"},
    };
    for (const CASE& c : cases) {
        // The agent is shared by all cases, so both settings are written each time.
        m_agent.navSystemsOn = c.nsOn;
        m_agent.SetSystem(c.system ? m_a->id : -1);
        navPATH path;
        dsSTRING error;
        const bool built = m_agent.BuildCompoundPath(c.destination, path, false, error);
        EXPECT_EQ(built, c.build == nullptr) << c.destination;
        // A successful build leaves "unknown error" in the text, so success has to be read from
        // the return value and not from an empty error.
        EXPECT_EQ(std::string(error.CStr()), std::string(c.build ? c.build : "unknown error")) << c.destination;
        int32_t id = -2;
        navSYSTEM* system = nullptr;
        const navNODE* node = m_agent.ResolveDestination(c.destination, id, system, false, error);
        EXPECT_EQ(node != nullptr, c.resolve == nullptr) << c.destination;
        if (c.resolve) {
            EXPECT_EQ(std::string(error.CStr()), std::string(c.resolve)) << c.destination;
        }
    }
    navPATH path;
    dsSTRING error;
    m_agent.navSystemsOn = false;
    // Both systems are given here, so the refusal comes from the switched-off nav systems alone.
    EXPECT_FALSE(m_agent.BuildTransitionPath(-1, nullptr, m_a, m_b, path, error));
    EXPECT_EQ(error, dsSTRING("nav systems are NS not supported"));
    m_agent.navSystemsOn = true;
    EXPECT_FALSE(m_agent.BuildTransitionPath(-1, nullptr, m_a, nullptr, path, error));
    EXPECT_EQ(error, dsSTRING("destination nav system not found"));
}

}   // namespace
