// The unit's navigation agent: the nearest usable node, the node filters
// with the strict retry, the cover filter and the transport-mode choice.
#include "engine/ai/ai_nav_agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Passes when the direction (or the point minus the centre) points along +x.
bool AlongX(const navNODE& node, const m3dV& direction)
{
    (void)node;
    return direction.x > 0.0f;
}

// A concrete agent for the tests: the four overrides answer from public fields or from the node's
// position, so a test sets threats, reference point and restricted mode directly, with no unit
// behind it (the base gets nullptr).
class AGENT : public aiNAV_AGENT {
public:
    AGENT() : aiNAV_AGENT(nullptr) {}
    void RateCover(const navNODE& node, float& a, float& b) const override
    {
        m3dV centre;
        node.GetCenter(centre);
        // Rises with x while b stays 1, so either can be the larger: the node at x = 0 gives 0
        // against 1, the node at x = 1 gives 10 against 1.
        a = centre.x * 10.0f;
        b = 1.0f;
    }
    bool IsThreatened() const override { return threatened; }
    void CollectThreats(dsVECTOR<aiNAV_THREAT>& out) const override
    {
        for (const aiNAV_THREAT& threat : threats)
            out.Push(threat);
    }
    m3dV ReferencePosition() const override { return reference; }
    bool IsModeRestricted(const navTRANSPORT_MODE& mode) const override { return mode.name == restricted; }

    bool threatened = false;
    std::vector<aiNAV_THREAT> threats;
    m3dV reference = {0.0f, 0.0f, 0.0f};
    dsSTRID restricted;
};

navTRANSPORT_MODE Mode(const char* name, float maxDist, bool forcedOnly = false)
{
    navTRANSPORT_MODE mode;
    mode.name = dsSTRID(name);
    mode.fsmEvent = dsSTRID("move");
    mode.maxDist = maxDist;
    mode.maxDistOrig = maxDist;
    mode.isForcedOnly = forcedOnly;
    return mode;
}

// Returns std::string so that EXPECT_EQ against a literal compares the text and not two pointers;
// a mode without a valid name reads as "".
std::string NameOf(const navTRANSPORT_MODE& mode) { return mode.name.IsValid() ? mode.name.GetStr() : ""; }

class NavAgent : public NavTest {
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        m_system = m_manager.AddSystem("ns");
        // The node at x = n is m_ids[n]. The tests rely on this when they turn a local index into
        // a waypoint id.
        for (const float x : {0.0f, 1.0f, 2.0f}) {
            const int32_t id = Waypoint(("wp" + std::to_string(int(x))).c_str(), {x, 0.0f, 0.0f});
            m_system->AddNode(uint16_t(id));
            m_ids.Push(uint16_t(id));
        }
        m_agent.SetSystem(m_system->id);
        // Named unlike any mode the tests push, so a fallback to the default can be told from a
        // choice out of the list.
        m_agent.defaultMode = Mode("default", 0.0f);
    }
    // A path along x through the points.
    static void PathAlong(navPATH& path, std::initializer_list<float> xs)
    {
        // With ascending values the path's length is the last x minus the first: {0, 25, 30} is 30
        // long.
        for (const float x : xs) {
            navNODE node{dsSTRING("p")};
            node.SetMatrixAtCenter({x, 0.0f, 0.0f});
            path.AppendFromNode(node, -1, 0, -1, -1, -1);
        }
    }

    navSYSTEM* m_system = nullptr;
    dsVECTOR<uint16_t> m_ids;
    AGENT m_agent;
};

TEST_F(NavAgent, NearestNodeIsUsableAndWithinTheLimit)
{
    const m3dV near1 = {1.2f, 0.0f, 0.0f};
    EXPECT_EQ(m_agent.FindNearestNode(&near1), 1);
    // Without an argument the search starts from the agent's own position: node 0 is 5 away, node
    // 1 is 6.
    m_agent.position = {-5.0f, 0.0f, 0.0f};
    EXPECT_EQ(m_agent.FindNearestNode(), 0);
    Node(m_ids[0]).flags = 0;   // inactive: not usable
    EXPECT_EQ(m_agent.FindNearestNode(), 1);
    EXPECT_TRUE(m_agent.HasActiveSystemNode());
    // The distance of 6 accepted above and this one bracket the limit; its exact value is not
    // pinned here.
    const m3dV far = {1003.5f, 0.0f, 0.0f};   // 1001.5 from the nearest
    EXPECT_EQ(m_agent.FindNearestNode(&far), -1);
    m_agent.SetSystem(-1);
    EXPECT_EQ(m_agent.FindNearestNode(&near1), -1);
    EXPECT_FALSE(m_agent.HasActiveSystemNode());
}

TEST_F(NavAgent, FilterNodesChoosesItsTestAndRetriesWithoutTheThreats)
{
    // One call of FilterNodes. A non-zero direction is tested as given; a zero one makes an
    // unthreatened agent test the reference point minus the node's centre, and a threatened one
    // skip that test. Strict adds the threats, and if nothing passes, the filter runs again
    // without them.
    struct CASE {
        const char* what;
        m3dV direction;
        bool threatened;
        // The x of the first threat. At 10 it lies ahead of all nodes (10 - 2 = 8 passes AlongX),
        // at -10 behind all of them (-10 - 0 fails).
        float threatX;
        bool strict;
        std::vector<int32_t> kept;   // local order
        // False after a strict call means that the result came from the retry.
        bool strictAfter;
    };
    const CASE cases[] = {
        {"direction passes", {1.0f, 0.0f, 0.0f}, false, 0.0f, false, {0, 1, 2}, false},
        {"direction fails", {-1.0f, 0.0f, 0.0f}, false, 0.0f, false, {}, false},
        {"direction, threat passes", {1.0f, 0.0f, 0.0f}, false, 10.0f, true, {0, 1, 2}, true},
        {"direction, threat fails: retry", {1.0f, 0.0f, 0.0f}, false, -10.0f, true, {0, 1, 2}, false},
        {"position from 1.5", {0.0f, 0.0f, 0.0f}, false, 0.0f, false, {0, 1}, false},
        {"threatened, plain", {0.0f, 0.0f, 0.0f}, true, -10.0f, false, {0, 1, 2}, false},
        {"threatened, strict passes", {0.0f, 0.0f, 0.0f}, true, 10.0f, true, {0, 1, 2}, true},
        {"threatened, strict fails: retry", {0.0f, 0.0f, 0.0f}, true, -10.0f, true, {0, 1, 2}, false},
    };
    for (const CASE& c : cases) {
        m_agent.threatened = c.threatened;
        // The second threat has 0 in its second field and must be ignored: at -50 it lies behind
        // every node, so counting it would fail the strict cases that expect to pass.
        m_agent.threats = {{{c.threatX, 0.0f, 0.0f}, 1.0f, true}, {{-50.0f, 0.0f, 0.0f}, 0.0f, true}};
        // Gives 1.5, 0.5 and -0.5 for the three nodes, so the position test keeps nodes 0 and 1.
        // The "threatened, plain" case keeps node 2 as well, which shows that this test was not
        // applied there.
        m_agent.reference = {1.5f, 0.0f, 0.0f};
        dsVECTOR<uint16_t> kept;
        // A copy, because the call takes the flag by reference and may clear it.
        bool strict = c.strict;
        EXPECT_EQ(m_agent.FilterNodes(m_ids, kept, c.direction, AlongX, strict), !c.kept.empty()) << c.what;
        std::vector<int32_t> expected;
        for (const int32_t local : c.kept)
            expected.push_back(m_ids[local]);
        EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), expected) << c.what;
        EXPECT_EQ(strict, c.strictAfter) << c.what;
    }
    // One node: the position test under the mask, then the retry.
    bool strict = true;
    m_agent.threatened = false;
    // The last case of the loop left a threat at -10, which would fail the strict test below.
    m_agent.threats.clear();
    m_agent.reference = {0.5f, 0.0f, 0.0f};
    // 0.5 - 0 is positive, so the first try passes and strict stays set.
    EXPECT_TRUE(m_agent.TestNode(Node(m_ids[0]), AlongX, 6, strict));
    EXPECT_TRUE(strict);
    // 0.5 - 1 is negative, and the retry drops only the threats, so it fails again: the answer is
    // false and strict is left cleared.
    EXPECT_FALSE(m_agent.TestNode(Node(m_ids[1]), AlongX, 6, strict));
    EXPECT_FALSE(strict);
}

TEST_F(NavAgent, CoverFilterAddsTheLargerRatingBelowTheLimit)
{
    Node(m_ids[2]).flags = 0;   // inactive: dropped
    dsVECTOR<navCANDIDATE_COST> candidates;
    for (const uint16_t id : m_ids)
        candidates.Push({id, 2.0f});
    // Its cost of 0 is far below the limit, so only the missing node can drop it.
    candidates.Push({uint16_t(9999), 0.0f});   // no such node
    dsVECTOR<navCANDIDATE_COST> kept;
    // Node 0 ends at 2 + 1 = 3, under 5; node 1 would end at 2 + 10 = 12 and is dropped.
    m_agent.FilterByCover(5.0f, candidates, kept);   // node 0 rates 1, node 1 rates 10
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept[0].id, m_ids[0]);
    EXPECT_NEAR(kept[0].cost, 3.0f, 1e-5f);
}

TEST_F(NavAgent, PathModesFollowTheRemainingLengthAndTheWeightList)
{
    m_agent.modes.Push(Mode("walk", 10.0f));
    m_agent.modes.Push(Mode("run", 30.0f));
    struct CASE {
        const char* name;
        float length;
        const char* mode;
    };
    // Plain AUTO takes the first mode whose maxDist covers the length, or run when none does (40
    // is over 30). A list holds one number per mode in the order of the modes: at 20, (50,5) turns
    // run into walk. A wrong count, a semicolon or a missing bracket gives the default, while an
    // empty name works like AUTO.
    const CASE cases[] = {
        {"AUTO", 5.0f, "walk"},
        {"AUTO", 20.0f, "run"},
        {"AUTO", 40.0f, "run"},
        {"AUTO(50,5)", 20.0f, "walk"},
        {"AUTO(5, 50)", 20.0f, "run"},
        {"AUTO(50)", 20.0f, "default"},
        {"AUTO(50;5)", 20.0f, "default"},
        {"AUTO(50,5", 20.0f, "default"},
        {"AUTO(50,5,1)", 20.0f, "default"},
        {"", 20.0f, "run"},
    };
    for (const CASE& c : cases) {
        navPATH path;
        PathAlong(path, {0.0f, c.length});
        EXPECT_EQ(NameOf(m_agent.ChooseModeForPath(path, c.name)), c.mode) << c.name << " " << c.length;
        // A choice leaves no mark in the agent's own modes that could sway the next one.
        for (const navTRANSPORT_MODE& mode : m_agent.modes)
            EXPECT_EQ(mode.furtherDist, -1.0f) << c.name;
    }
    navPATH onePoint;
    PathAlong(onePoint, {0.0f});
    EXPECT_EQ(NameOf(m_agent.ChooseModeForPath(onePoint, "AUTO")), "default");
    // From a later point only the rest counts.
    navPATH path;
    PathAlong(path, {0.0f, 25.0f, 30.0f});
    // From point 1 there are 30 - 25 = 5 left, which walk covers; the whole 30 would give run.
    EXPECT_EQ(NameOf(m_agent.ChooseModeForPath(path, "AUTO", 1)), "walk");
    // By name: the mode itself, a forced-only one gives the default.
    m_agent.modes.Push(Mode("sneak", 5.0f, true));
    EXPECT_EQ(NameOf(m_agent.FindMode(path, "run")), "run");
    EXPECT_EQ(NameOf(m_agent.FindMode(path, "sneak")), "default");
    EXPECT_EQ(NameOf(m_agent.FindMode(path, "AUTO")), "run");
    EXPECT_EQ(NameOf(m_agent.FindMode(path, "fly")), "default");
}

TEST_F(NavAgent, ModeChoiceWithoutAPath)
{
    navPATH path;
    PathAlong(path, {0.0f, 20.0f});
    EXPECT_EQ(NameOf(m_agent.FindMode(path, "AUTO")), "default");
    EXPECT_EQ(NameOf(m_agent.FirstUsableMode()), "default");
    m_agent.modes.Push(Mode("sneak", 5.0f, true));
    EXPECT_EQ(NameOf(m_agent.FirstUsableMode()), "default");   // one forced-only mode
    EXPECT_EQ(NameOf(m_agent.ChooseModeForPath(path, "AUTO")), "default");
    aiBRAIN_DESC desc;
    desc.speeds.Push(Mode("sneak", 5.0f, true));
    desc.speeds.Push(Mode("walk", 10.0f));
    desc.speeds.Push(Mode("run", 30.0f));
    // Loading replaces the list: the sneak pushed earlier would otherwise make the count 4.
    m_agent.LoadModes(desc);
    ASSERT_EQ(m_agent.modes.Count(), 3);
    EXPECT_EQ(NameOf(m_agent.FirstUsableMode()), "walk");
    m_agent.restricted = dsSTRID("walk");
    EXPECT_EQ(NameOf(m_agent.FirstUsableMode()), "run");
    // The weight list is not read here: the text is no mode's name, so the first usable mode is
    // given, with sneak forced-only and walk restricted.
    EXPECT_EQ(NameOf(m_agent.ModeByNameOrFirst("AUTO(1,2,3)")), "run");
    // The restriction does not hold for a mode asked for by its name, whereas being forced-only
    // does, as the next line shows.
    EXPECT_EQ(NameOf(m_agent.ModeByNameOrFirst("walk")), "walk");
    EXPECT_EQ(NameOf(m_agent.ModeByNameOrFirst("sneak")), "run");

    // Adjusting: the enemy must be farther than minDistToEnemy.
    m_agent.modes[1].minDistToEnemy = 8.0f;   // walk
    m_agent.modes[2].minDistToEnemy = 4.0f;   // run
    // A copy: the later changes to modes[1] do not reach it.
    const navTRANSPORT_MODE walk = m_agent.modes[1];
    EXPECT_EQ(NameOf(m_agent.AdjustMode(walk, "AUTO", 10.0f, 0.0f)), "walk");
    // 6 is not over walk's 8 but is over run's 4, so the mode changes.
    EXPECT_EQ(NameOf(m_agent.AdjustMode(walk, "AUTO", 6.0f, 0.0f)), "run");
    EXPECT_EQ(NameOf(m_agent.AdjustMode(walk, "AUTO", 2.0f, 0.0f)), "walk");   // none suits
    EXPECT_EQ(NameOf(m_agent.AdjustMode(walk, "walk", 6.0f, 0.0f)), "walk");   // named explicitly
    m_agent.threatened = true;   // a threatened unit reads the enemy as far
    EXPECT_EQ(NameOf(m_agent.AdjustMode(walk, "", 6.0f, 0.0f)), "walk");
    m_agent.modes[1].maxDistToGoal = 3.0f;
    m_agent.modes[2].maxDistToGoal = 3.0f;
    EXPECT_EQ(NameOf(m_agent.AdjustMode(m_agent.modes[1], "", 6.0f, 1.0f)), "walk");
    // A current mode wins; reset gives the default back.
    EXPECT_TRUE(m_agent.SetCurrentMode("run"));
    EXPECT_FALSE(m_agent.SetCurrentMode("fly"));
    // The unit is still threatened, so walk would stand as it did above; run can only come from
    // the current mode, which the failed "fly" left alone.
    EXPECT_EQ(NameOf(m_agent.AdjustMode(walk, "", 6.0f, 0.0f)), "run");
    m_agent.ResetCurrentMode();
    EXPECT_EQ(NameOf(m_agent.currentMode), "default");
}

TEST_F(NavAgent, TheClassDescriptionGivesTheModesAndTheNavSystemSwitch)
{
    aiBRAIN_DESC desc;
    desc.speeds.Push(Mode("walk", 10.0f));
    desc.speeds.Push(Mode("run", 30.0f));
    desc.abilities.useNS = false;
    m_agent.TakeClassDesc(desc);
    ASSERT_EQ(m_agent.modes.Count(), 2);
    EXPECT_EQ(NameOf(m_agent.modes[1]), "run");
    EXPECT_FALSE(m_agent.UsesNavSystems());
    desc.abilities.useNS = true;
    // An empty list of speeds must clear the modes taken before, not leave them in place.
    desc.speeds.Clear();
    m_agent.TakeClassDesc(desc);
    EXPECT_TRUE(m_agent.modes.IsEmpty());
    EXPECT_TRUE(m_agent.UsesNavSystems());
}

}   // namespace
