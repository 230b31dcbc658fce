// The AI manager's invitation of units to a smart object: the slots go to
// the nearest candidates by way, in slot order; too few candidates, another
// team, a dead unit or a unit with no way change nothing. An entry's
// invitation read from the object's description, and a unit sent with an
// invitation inviting others when it reaches that entry.
#include "engine/aibhv/ai_smart_invite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_nav_agent.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

// The bench's "sit" (0, 0, 1) and "lie" (5, 0, 0); waypoints w0 (0, 0, 0),
// w1 (0, 0, 10), w2 (0, 0, 20) in a line and w3 (5, 0, 0) beside w0, all in
// the system "yard".
class AiSmartInvite : public smart_test::SmartTest {
protected:
    void SetUp() override
    {
        SmartTest::SetUp();
        navMANAGER* nav = m_system.GetNavManager();
        nav->Reset();
        nav->AddSystem("start");
        navSYSTEM* yard = nav->AddSystem("yard");
        const m3dV at[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 20.0f}, {5.0f, 0.0f, 0.0f}};
        int32_t ids[4];
        for (int32_t i = 0; i < 4; ++i) {
            navNODE node{dsSTRING(("w" + std::to_string(i)).c_str())};
            node.SetMatrixAtCenter(at[i]);
            node.flags = navNODE_ACTIVE;
            ids[i] = nav->AddWaypoint(node);
            yard->AddNode(uint16_t(ids[i]));
        }
        yard->AddTwoWayEdges(uint16_t(ids[0]), uint16_t(ids[1]), nullptr, nullptr);
        yard->AddTwoWayEdges(uint16_t(ids[1]), uint16_t(ids[2]), nullptr, nullptr);
        yard->AddTwoWayEdges(uint16_t(ids[0]), uint16_t(ids[3]), nullptr, nullptr);
        m_yard = nav->FindSystem("yard");
        m_bench = smtFromActor(Place("bench", "bench", m3dV{}));
        ASSERT_TRUE(m_bench);
        m_host.SetName(dsSTRING("host"));
        Unit(m_host, {0.0f, 0.0f, 2.0f});
    }
    void TearDown() override
    {
        m_bench = dsSHARED_PTR<smtOBJ>();
        m_units.clear();
        SmartTest::TearDown();
    }
    // A unit in the yard at the point, one of the registry's agents.
    SMART_UNIT& Unit(SMART_UNIT& unit, const m3dV& at)
    {
        unit.SetPosition(at);
        InSystem(unit, m_yard);
        m_system.GetTargets().AddAgent(m_system.GetTargets().GetOrCreate(&unit));
        return unit;
    }
    // The unit's agent and goal in the system.
    static void InSystem(SMART_UNIT& unit, int32_t index)
    {
        unit.navAgent->SetSystem(index);
        unit.GetSubsystems().goal->SetNavSys(index);
    }
    SMART_UNIT& NewUnit(const m3dV& at)
    {
        m_units.push_back(std::make_unique<SMART_UNIT>());
        return Unit(*m_units.back(), at);
    }
    // "NAME ENTRY" of the unit's top behaviour when it is an invitation (the
    // stack settled first).
    static std::string Invited(const SMART_UNIT& unit)
    {
        unit.stack->Settle();
        const auto* smart = dynamic_cast<const bhvSMART*>(unit.stack->Top());
        return smart ? std::string(smart->GetName()) + " " + smart->GetEntry().name.GetStr() : "";
    }
    bool Invite(const char* team = "NEUTRAL", std::vector<const char*> entries = {"sit", "lie"})
    {
        dsVECTOR<smtENTRY_ID> slots;
        for (const char* entry : entries)
            slots.Push(smtENTRY_ID{dsSTRID(), dsSTRID(entry)});
        return aiInviteToSmartObject(m_host, m_bench, slots, dsSTRID(team), true, true);
    }

    int32_t m_yard = -1;
    dsSHARED_PTR<smtOBJ> m_bench;
    SMART_UNIT m_host;
    std::vector<std::unique_ptr<SMART_UNIT>> m_units;
};

TEST_F(AiSmartInvite, EachSlotGoesToTheNearestCandidateByWay)
{
    SMART_UNIT& farther = NewUnit({0.0f, 0.0f, 20.0f});   // on w2: 25 to "lie"
    SMART_UNIT& nearer = NewUnit({0.0f, 0.0f, 10.0f});    // on w1: 15 to "lie"
    SMART_UNIT& onSit = NewUnit({0.0f, 0.0f, 0.5f});      // on w0, the node of "sit"
    ASSERT_TRUE(Invite());
    EXPECT_EQ(Invited(onSit), "@invited_by_host@ sit");
    EXPECT_EQ(Invited(nearer), "@invited_by_host@ lie");
    EXPECT_EQ(Invited(farther), "");
    EXPECT_EQ(Invited(m_host), "");   // the inviter is no candidate
}

TEST_F(AiSmartInvite, TooFewCandidatesChangeNothing)
{
    struct CASE {
        const char* what;
        const char* team;
        bool dead;
        bool outside;   // the second unit in no system: no way to a slot
    } cases[] = {
        {"another team", "PLAYERS", false, false},
        {"a dead unit", "NEUTRAL", true, false},
        {"no way", "NEUTRAL", false, true},
    };
    for (const CASE& c : cases) {
        m_system.GetTargets().Clear();
        m_units.clear();
        Unit(m_host, {0.0f, 0.0f, 2.0f});
        SMART_UNIT& first = NewUnit({0.0f, 0.0f, 10.0f});
        SMART_UNIT& second = NewUnit({0.0f, 0.0f, 20.0f});
        if (c.dead)
            second.GetState().conditionFlags |= aiFLAG_DEAD;
        if (c.outside)
            InSystem(second, 0);
        EXPECT_FALSE(Invite(c.team)) << c.what;
        EXPECT_EQ(Invited(first), "") << c.what;
        EXPECT_EQ(Invited(second), "") << c.what;
    }
    // One slot is enough for one unit.
    EXPECT_TRUE(Invite("NEUTRAL", {"lie"}));
    EXPECT_EQ(Invited(*m_units[0]), "@invited_by_host@ lie");
}

// "table": "head" invites to "left" and "right"; "left" invites nobody.
constexpr const char* kTableClass =
    "properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [\n"
    "   { name = \"head\" ; placeChecker { pos = [0, 0, 1] } ; invite { slots = [\"left\", \"\", \"right\"] } },\n"
    "   { name = \"left\" ; placeChecker { pos = [0, 0, 9] } },\n"
    "   { name = \"right\" ; placeChecker { pos = [0, 0, 11] } ; invite { slots = [\"left\"] ; team = \"RED\" } } ] } "
    "}\n"
    " }\n}\n";

TEST_F(AiSmartInvite, AnEntrysInvitationComesFromTheDescription)
{
    Derive("table", "entity", kTableClass);
    const dsSHARED_PTR<smtOBJ> table = smtFromActor(Place("table", "table", m3dV{}));
    ASSERT_TRUE(table);
    const smtINVITATION* head = table->GetInvitation(smtENTRY_ID{dsSTRID(), dsSTRID("head")});
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(head->slots.Count(), 2);   // the empty name is passed over
    EXPECT_EQ(head->slots[0].name, dsSTRID("left"));
    EXPECT_EQ(head->slots[1].name, dsSTRID("right"));
    EXPECT_FALSE(head->team.IsValid());   // the arriving unit's team
    const smtINVITATION* right = table->GetInvitation(smtENTRY_ID{dsSTRID(), dsSTRID("right")});
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->team, dsSTRID("RED"));
    EXPECT_EQ(table->GetInvitation(smtENTRY_ID{dsSTRID(), dsSTRID("left")}), nullptr);
    EXPECT_EQ(table->GetInvitation(smtENTRY_ID{dsSTRID(), dsSTRID("nowhere")}), nullptr);
}

TEST_F(AiSmartInvite, AUnitSentWithAnInvitationInvitesOthersAtTheEntry)
{
    Derive("table", "entity", kTableClass);
    ASSERT_NE(Place("table", "table", m3dV{}), nullptr);
    SMART_UNIT& left = NewUnit({0.0f, 0.0f, 10.0f});    // on w1, beside "left" and "right"
    SMART_UNIT& right = NewUnit({0.0f, 0.0f, 20.0f});   // on w2
    struct CASE {
        const char* invite;
        bool invites;
        bool uses;
    } cases[] = {
        {"", false, true},
        // Players only: the host's team has no players to take the slots.
        {"PLAYER", false, false},
        {"AI", true, true},
    };
    for (const CASE& c : cases) {
        // The host stands at "head": it does not walk there.
        ASSERT_TRUE(m_host.UseSmartObject("table:head", "meet", c.invite, false, "AUTO")) << c.invite;
        m_host.Frame();
        EXPECT_EQ(Invited(left), c.invites ? "@invited_by_host@ left" : "") << c.invite;
        EXPECT_EQ(Invited(right), c.invites ? "@invited_by_host@ right" : "") << c.invite;
        m_host.stack->Settle();
        EXPECT_EQ(dynamic_cast<const bhvSMART*>(m_host.stack->Top()) != nullptr, c.uses) << c.invite;
    }
}

TEST_F(AiSmartInvite, AnInvitationWithTooFewTakersFailsTheWayThere)
{
    Derive("table", "entity", kTableClass);
    ASSERT_NE(Place("table", "table", m3dV{}), nullptr);
    SMART_UNIT& only = NewUnit({0.0f, 0.0f, 10.0f});   // two slots, one candidate
    ASSERT_TRUE(m_host.UseSmartObject("table:head", "meet", "AI", false, "AUTO"));
    m_host.Frame();
    EXPECT_EQ(Invited(only), "");
    EXPECT_NE(std::find(m_host.events.begin(), m_host.events.end(), "OnBhvEndFailed meet"), m_host.events.end());
}

}   // namespace
