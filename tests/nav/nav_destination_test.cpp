// Destination expressions: the tokenizer and its error positions, the
// candidates of domain, set and waypoint tokens, and the filter with its
// retry under the unit's mask and the hideout choice by cover and penalty.
#include "engine/nav/nav_destination.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/nav/nav_system.h"
#include "tests/nav/nav_test_support.h"

namespace {

using nav_test::NavTest;

// Turns the engine's strings into std::string, so that gtest can compare a whole list with the one
// written in a row and print both when they differ.
std::vector<std::string> TokenTexts(const dsVECTOR<dsSTRING>& tokens)
{
    std::vector<std::string> out;
    for (const dsSTRING& token : tokens)
        out.emplace_back(token.CStr());
    return out;
}

// A failed parse must hand back no tokens, even when good ones came before the bad one: "a b (c"
// reads a and b first and still yields an empty list.
TEST(NavParseDestination, SplitsTokensAndReportsWhereABadOneStarts)
{
    struct CASE {
        const char* text;
        std::vector<std::string> tokens;
        const char* error;   // null: parses
    };
    // Spaces and commas separate tokens, and runs of them make no empty token. Inside a leading
    // bracket they belong to the token, which ends at the first matching close, so "(a)b" is two
    // tokens. A bracket that opens further in is plain text, as in "x{y}" and "$a(b". The number
    // in an error counts characters from zero: for an unclosed bracket it is where that opens ("a
    // b (c" gives 4), for a stray ")" it is the ")" itself ("$d)" gives 2).
    const CASE cases[] = {
        {"a, b c", {"a", "b", "c"}, nullptr},
        {"   ", {}, nullptr},
        {",, ,", {}, nullptr},
        {"", {}, nullptr},
        {"$", {"$"}, nullptr},
        {"$dom,(a,,b) {ns}w", {"$dom", "(a,,b)", "{ns}", "w"}, nullptr},
        {"(a)b", {"(a)", "b"}, nullptr},
        {"x{y} $a(b", {"x{y}", "$a(b"}, nullptr},
        {"({x) }", {"({x)", "}"}, nullptr},
        {"(a b", {}, "incorrect wp set at 0"},
        {"a {ns", {}, "incorrect nav system name 2"},
        {")a", {}, "incorrect wp name at 0"},
        {"a)b", {}, "incorrect wp name at 1"},
        {"$d)", {}, "incorrect wp name at 2"},
        {"a b (c", {}, "incorrect wp set at 4"},
    };
    for (const CASE& c : cases) {
        dsVECTOR<dsSTRING> tokens;
        // A leftover entry makes a parser that only appends fail here, in the rows that expect no
        // tokens too.
        tokens.Push(dsSTRING("stale"));
        // A successful parse must leave the error text alone, so the seed has to come back
        // unchanged in the rows whose error is null.
        dsSTRING error("unknown error");
        const bool parsed = navParseDestination(c.text, tokens, error);
        EXPECT_EQ(parsed, c.error == nullptr) << c.text;
        EXPECT_EQ(TokenTexts(tokens), c.tokens) << c.text;
        EXPECT_STREQ(error.CStr(), c.error ? c.error : "unknown error") << c.text;
    }
    // Null text counts as an empty expression: it parses and gives no tokens.
    dsVECTOR<dsSTRING> tokens;
    dsSTRING error;
    EXPECT_TRUE(navParseDestination(nullptr, tokens, error));
    EXPECT_TRUE(tokens.IsEmpty());
}

// A system token has its braces at both ends, and what lies between is the name, spaces included.
// An empty name still counts, but a lone "{" or "}" does not. The name pointer may be left out
// when only the answer matters.
TEST(NavParseDestination, OnlyBracedTokensNameNavSystems)
{
    dsSTRING name;
    EXPECT_TRUE(navIsSystemToken(dsSTRING("{upper deck}"), &name));
    EXPECT_STREQ(name.CStr(), "upper deck");
    EXPECT_TRUE(navIsSystemToken(dsSTRING("{}"), &name));
    EXPECT_TRUE(name.IsEmpty());
    for (const char* token : {"", "{", "}", "x{y}", "(a)", "$d"})
        EXPECT_FALSE(navIsSystemToken(dsSTRING(token))) << token;
}

// A unit whose answers the tests set through public fields before they call the filter.
class DEST_AGENT : public navDEST_AGENT {
public:
    bool UsesNavSystems() const override { return navSystems; }
    uint32_t GetNodeMask() const override { return nodeMask; }
    int32_t GetOwnerId() const override { return owner; }
    // Appends to kept without clearing it. A candidate passes only when its rating is strictly
    // below the limit, and the rating is then added to its cost.
    void FilterByCover(float limit, const dsVECTOR<navCANDIDATE_COST>& candidates,
                       dsVECTOR<navCANDIDATE_COST>& kept) const override
    {
        for (const navCANDIDATE_COST& pair : candidates) {
            // A node the test did not rate counts as 100, which is how rows leave a node without
            // usable cover.
            const auto rating = cover.find(pair.id);
            const float value = rating == cover.end() ? 100.0f : rating->second;
            if (value < limit)
                kept.Push(navCANDIDATE_COST{pair.id, pair.cost + value});
        }
    }
    bool navSystems = true;
    uint32_t nodeMask = navDEFAULT_NODE_MASK;
    // Differs from the 7 that claims hideouts in the tests, so those claims belong to another unit
    // until a test changes this.
    int32_t owner = 3;
    std::map<uint16_t, float> cover;
};

// Penalties by node id. A node missing from the table gets navDEFAULT_PENALTY, and the row with an
// empty table relies on that not being below the filter's limit.
class DEST_PENALTIES : public navPENALTY_MAP {
public:
    void ReportLink(int16_t, int16_t, int16_t, uint16_t, uint16_t) override {}
    float GetNodePenalty(navNODE* node) override
    {
        // The caller passes a node, the table is keyed by id, so the manager has to translate; the
        // node must therefore be one that it knows.
        const auto found = byId.find(navGetManager()->GetNodeId(node));
        return found == byId.end() ? navDEFAULT_PENALTY : found->second;
    }
    std::map<int32_t, float> byId;
};

// Three waypoints inside the system "ns" and one known to the manager only, which lets the tests
// tell "not found" from "not found in nav system".
class NavDestination : public NavTest {
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        m_system = m_manager.AddSystem("ns");
        float x = 0.0f;
        for (const char* name : {"room_a", "room_b", "hall"}) {
            m_ids[name] = Waypoint(name, {x++, 0.0f, 0.0f});
            m_system->AddNode(uint16_t(m_ids[name]));
        }
        m_ids["outside"] = Waypoint("outside", {9.0f, 0.0f, 0.0f});
        // "$room" resolves through this set, and the token test expects room_a and room_b from it
        // but not hall. No set is made for hall, so "$hall" fails although a waypoint has that
        // name.
        m_system->FindOrCreateNodeSet("room");
    }
    void TearDown() override
    {
        // The penalty map is a local of the test body and is already destroyed here, so the
        // manager must let go of its pointer before the base teardown runs.
        m_manager.SetPenaltyMap(nullptr);
        NavTest::TearDown();
    }
    // Keeps the order of the names, since the tests compare lists in order. Only names entered in
    // SetUp may be asked for: the map would quietly add an unknown one with id 0.
    std::vector<int32_t> Ids(std::initializer_list<const char*> names)
    {
        std::vector<int32_t> out;
        for (const char* name : names)
            out.push_back(m_ids[name]);
        return out;
    }
    // Widens the 16-bit ids so that they compare directly with what Ids returns.
    static std::vector<int32_t> Plain(const dsVECTOR<uint16_t>& ids)
    {
        return std::vector<int32_t>(ids.begin(), ids.end());
    }
    // Refills the candidates on each call because the filter edits the list in place. The word
    // "goal" is what the error messages quote.
    bool Filter(std::initializer_list<const char*> names, bool hideoutsOnly, dsSTRING& error)
    {
        m_candidates.Clear();
        for (const int32_t id : Ids(names))
            m_candidates.Push(uint16_t(id));
        return navFilterDestinationNodes(m_agent, m_candidates, hideoutsOnly, dsSTRING("goal"), error);
    }

    navSYSTEM* m_system = nullptr;
    std::map<std::string, int32_t> m_ids;
    DEST_AGENT m_agent;
    dsVECTOR<uint16_t> m_candidates;
};

TEST_F(NavDestination, TokensBecomeTheirCandidatesInOrder)
{
    struct CASE {
        const char* token;
        bool navSystems;
        std::vector<int32_t> ids;
        const char* error;   // null: collects
    };
    // With nav systems on, names are looked up in the system; with them off, any known waypoint
    // will do but domains are refused. A failure keeps what was collected before it: "(hall
    // ghost)" reports ghost and still returns hall.
    const CASE cases[] = {
        {"$room", true, Ids({"room_a", "room_b"}), nullptr},
        {"$room", false, {}, "domains in compound path are disabled since NS not supported"},
        {"$", true, {}, "domain '' not found!"},
        {"$hall", true, {}, "domain 'hall' not found!"},
        {"(hall,,room_a)", true, Ids({"hall", "room_a"}), nullptr},
        {"( hall ,room_b )", false, Ids({"hall", "room_b"}), nullptr},
        {"()", true, {}, nullptr},
        {"hall", true, Ids({"hall"}), nullptr},
        {"outside", true, {}, "WP 'outside' not found in nav system!"},
        {"outside", false, Ids({"outside"}), nullptr},
        {"ghost", false, {}, "WP 'ghost' not found!"},
        {"(hall ghost)", true, Ids({"hall"}), "WP 'ghost' not found in nav system!"},
        {"{ns}", false, {}, "WP '{ns}' not found!"},
    };
    for (const CASE& c : cases) {
        dsVECTOR<uint16_t> ids;
        dsSTRING error("unknown error");
        const bool collected = navCollectDestinationToken(dsSTRING(c.token), m_system, c.navSystems, ids, error);
        EXPECT_EQ(collected, c.error == nullptr) << c.token;
        EXPECT_EQ(Plain(ids), c.ids) << c.token;
        EXPECT_STREQ(error.CStr(), c.error ? c.error : "unknown error") << c.token;
    }
    // Without a system the lookups fail with the same messages as for an unknown name.
    dsVECTOR<uint16_t> ids;
    dsSTRING error;
    EXPECT_FALSE(navCollectDestinationToken(dsSTRING("hall"), nullptr, true, ids, error));
    EXPECT_STREQ(error.CStr(), "WP 'hall' not found in nav system!");
    EXPECT_FALSE(navCollectDestinationToken(dsSTRING("$room"), nullptr, true, ids, error));
    EXPECT_STREQ(error.CStr(), "domain 'room' not found!");
}

// Collecting accepts a set with no names in it; it is the filter that turns the empty list into a
// failure, quoting the text it was given.
TEST_F(NavDestination, AnEmptySetLeavesNothingForTheFilter)
{
    dsVECTOR<uint16_t> ids;
    dsSTRING error;
    ASSERT_TRUE(navCollectDestinationToken(dsSTRING("()"), m_system, true, ids, error));
    EXPECT_FALSE(navFilterDestinationNodes(m_agent, ids, false, dsSTRING("()"), error));
    EXPECT_STREQ(error.CStr(), "all wp from '()' are disabled!");
}

TEST_F(NavDestination, BlockedNodesAreDroppedAndTheUnitsMaskIsTriedWhenNoneIsLeft)
{
    struct CASE {
        uint32_t hallFlags;
        uint32_t unitMask;
        bool kept;
    };
    // The unit's mask names the bits that bar a node. Hall with navNODE_BLOCKED_B fails the
    // default mask, and the retry lets it in under 0x8 but not under 6 or 0xC, which share the bit
    // 0x4. A deleted node, or one with navNODE_BLOCKED, stays out even under 0x8.
    for (const CASE& c :
         {CASE{navNODE_ACTIVE, 6, true}, CASE{navNODE_ACTIVE | navNODE_BLOCKED_B, 6, false},
          CASE{navNODE_ACTIVE | navNODE_BLOCKED_B, 0x8, true}, CASE{navNODE_ACTIVE | navNODE_BLOCKED_B, 0xC, false},
          CASE{navNODE_ACTIVE | navNODE_DELETED, 0x8, false}, CASE{navNODE_ACTIVE | navNODE_BLOCKED, 0x8, false}}) {
        Node(m_ids["hall"]).flags = c.hallFlags;
        m_agent.nodeMask = c.unitMask;
        dsSTRING error("unknown error");
        EXPECT_EQ(Filter({"hall"}, false, error), c.kept) << c.hallFlags << " " << c.unitMask;
        EXPECT_EQ(Plain(m_candidates), c.kept ? Ids({"hall"}) : std::vector<int32_t>{});
        EXPECT_STREQ(error.CStr(), c.kept ? "unknown error" : "all wp from 'goal' are disabled!");
    }
    // The retry runs only when the default mask kept nothing.
    Node(m_ids["hall"]).flags = navNODE_ACTIVE | navNODE_BLOCKED_B;
    // The unit's mask is still 0x8 from the last row and would admit hall, but room_a passes the
    // default mask, so hall stays dropped.
    dsSTRING error;
    ASSERT_TRUE(Filter({"hall", "room_a"}, false, error));
    EXPECT_EQ(Plain(m_candidates), Ids({"room_a"}));
}

TEST_F(NavDestination, HideoutsHeldByOthersFailTheGoal)
{
    for (const char* name : {"room_a", "room_b"}) {
        Node(m_ids[name]).ConvertShape(navShapeUpgradeToDir);
        ASSERT_EQ(Node(m_ids[name]).ClaimFor(7), 7);
    }
    dsSTRING error;
    EXPECT_FALSE(Filter({"room_a", "room_b"}, true, error));
    EXPECT_STREQ(error.CStr(), "all HOs from 'goal' are disabled or acquired!");
    // Not a hideout goal: claims do not matter.
    EXPECT_TRUE(Filter({"room_a", "room_b"}, false, error));
    // The claims stay as they were; now they are the unit's own, and the same goal passes.
    m_agent.owner = 7;
    EXPECT_TRUE(Filter({"room_a", "room_b"}, true, error));
    EXPECT_EQ(Plain(m_candidates), Ids({"room_a", "room_b"}));
    // An inactive node is no hideout.
    Node(m_ids["hall"]).flags = 0;
    EXPECT_FALSE(Filter({"hall"}, true, error));
}

TEST_F(NavDestination, HideoutsAreChosenByCoverThenPenalty)
{
    DEST_PENALTIES penalties;
    m_manager.SetPenaltyMap(&penalties);
    const int32_t a = m_ids["room_a"], b = m_ids["room_b"], h = m_ids["hall"];
    struct CASE {
        std::map<uint16_t, float> cover;
        std::map<int32_t, float> penalty;
        bool navSystems;
        std::vector<int32_t> kept;
    };
    // Cover narrows the list first, then the penalty chooses among what is left. In the third row
    // cover drops h, so its penalty of 0 does not help; a at 50 fails the penalty limit and b at
    // 49 passes, so the limit itself is excluded. In the fourth row cover had chosen b alone, yet
    // when the penalty keeps nothing the full list returns, not cover's choice.
    const CASE cases[] = {
        // cover keeps b; every penalty low
        {{{uint16_t(b), 10.0f}}, {{a, 1.0f}, {b, 1.0f}, {h, 1.0f}}, true, {b}},
        // no cover below the limit: the penalty alone chooses
        {{}, {{a, 10.0f}, {b, 60.0f}, {h, 20.0f}}, true, {a, h}},
        // cover keeps a and b, the penalty only b
        {{{uint16_t(a), 49.0f}, {uint16_t(b), 0.0f}}, {{a, 50.0f}, {b, 49.0f}, {h, 0.0f}}, true, {b}},
        // no penalty below the limit: the list stays as the first filter left it
        {{{uint16_t(b), 10.0f}}, {}, true, {a, b, h}},
        // units outside nav systems take the candidates as they are
        {{{uint16_t(b), 10.0f}}, {{b, 1.0f}}, false, {a, b, h}},
    };
    for (const CASE& c : cases) {
        m_agent.cover = c.cover;
        m_agent.navSystems = c.navSystems;
        penalties.byId = c.penalty;
        dsSTRING error;
        EXPECT_TRUE(Filter({"room_a", "room_b", "hall"}, true, error));
        EXPECT_EQ(Plain(m_candidates), c.kept);
    }
    // One candidate is taken as it is.
    m_agent.navSystems = true;
    m_agent.cover.clear();
    penalties.byId.clear();
    dsSTRING error;
    EXPECT_TRUE(Filter({"hall"}, true, error));
    EXPECT_EQ(Plain(m_candidates), Ids({"hall"}));
}

}   // namespace
