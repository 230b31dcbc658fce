// AI groups: membership and leadership as the group script hears them, the
// group manager's names, joins and texts, curves, the waypoint set with its
// fronts, filters and reservations, and paths into the set.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_group_registries.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_squad.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_game_info_support.h"
#include "tests/support/source_path.h"

namespace {

// A group class that counts what it hears; "refuse" and "prepareFails" make
// it refuse members and the per-unit narrowing.
const char kGroupClass[] = "grp_test {\n"
                           "#ssl_begin\n"
                           "var refuse : bool\n"
                           "var prepareFails : bool\n"
                           "var asks : int\n"
                           "var adds : int\n"
                           "var leads : int\n"
                           "var removes : int\n"
                           "func IsAcceptMember(ai : object) : bool\n"
                           "  asks := asks + 1\n"
                           "  if refuse\n"
                           "    return false\n"
                           "  end\n"
                           "  return true\n"
                           "end\n"
                           "func OnAddMember(ai : object)\n"
                           "  adds := adds + 1\n"
                           "end\n"
                           "func OnLeadGroup(ai : object)\n"
                           "  leads := leads + 1\n"
                           "end\n"
                           "func OnRemoveMember(ai : object)\n"
                           "  removes := removes + 1\n"
                           "end\n"
                           "func RebuildWPSet() : bool\n"
                           "  return GetWPSetFromNavSys()\n"
                           "end\n"
                           "func PrepareAIWPSet(ai : object, flag : bool, value : float) : bool\n"
                           "  if prepareFails\n"
                           "    return false\n"
                           "  end\n"
                           "  return HaveWPSet()\n"
                           "end\n"
                           "#ssl_end\n"
                           "}\n";
// A class derived from it that refuses everyone and cannot rebuild.
const char kRefusingClass[] = "grp_refusing {\n"
                              "parentClass = \"grp_test\"\n"
                              "#ssl_begin\n"
                              "override func IsAcceptMember\n"
                              "  return false\n"
                              "end\n"
                              "override func RebuildWPSet\n"
                              "  return false\n"
                              "end\n"
                              "#ssl_end\n"
                              "}\n";

// Each test gets a fresh AI system with its own navigation and three group types bound. The system
// is made by hand and not held as a member object, so that TearDown can fix the order in which
// groups, units and system go.
class AiGroups : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        // The plain pointer is taken before the manager is moved into the system, which owns it
        // from then on.
        m_nav = manager.get();
        m_nav->Reset();
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        navSYSTEM* main = m_nav->AddSystem("main");
        // wp0 .. wp5 one apart along x, linked in a row; yard0 and yard1 the
        // front "yard" (the waypoints whose names begin with it).
        const char* names[] = {"wp0", "wp1", "wp2", "wp3", "yard0", "yard1"};
        // Waypoint i stands at x = i, so yard0 is at 4 and yard1 at 5; the distances expected in
        // the tests follow from this. m_wp keeps the ids that the manager gave out.
        for (int i = 0; i < 6; ++i) {
            navNODE node{dsSTRING(names[i])};
            node.SetMatrixAtCenter({float(i), 0.0f, 0.0f});
            node.flags = navNODE_ACTIVE;
            m_wp[i] = m_nav->AddWaypoint(node);
            main->AddNode(uint16_t(m_wp[i]));
        }
        // Five links join the six waypoints in a row, so a path exists between any two of them.
        for (int i = 0; i + 1 < 6; ++i)
            m_system->NavLink("main", names[i], names[i + 1], "");
        // No matrix is set, so this waypoint stands at the origin like wp0 but belongs to another
        // system. The test that changes systems relies on the two sharing a place.
        navNODE far{dsSTRING("far")};
        far.flags = navNODE_ACTIVE;
        m_nav->AddSystem("side")->AddNode(uint16_t(m_nav->AddWaypoint(far)));
        aiGRP_MANAGER& groups = m_system->GetGroups();
        // grp_refusing names grp_test as its parent, so it is registered after it. DEFEND is bound
        // to the same script as ATTACK under another class name, and FOLLOW stays unbound for the
        // tests that need a free type.
        ASSERT_TRUE(groups.RegisterGroupClassFrom(Record(kGroupClass), "grp_test", dsSTRID("ATTACK"), "mem"));
        ASSERT_TRUE(groups.RegisterGroupClassFrom(Record(kGroupClass), "grp_defend_test", dsSTRID("DEFEND"), "mem"));
        ASSERT_TRUE(groups.RegisterGroupClassFrom(Record(kRefusingClass), "grp_refusing", dsSTRID("MELEE"), "mem"));
    }
    void TearDown() override
    {
        // The groups go first, while the members they point to still exist. Then the units go, and
        // the global pointer is cleared before the system is deleted, so that nothing can find a
        // deleted system through it.
        m_system->GetGroups().DestroyAllGroups();
        m_units.clear();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    static psSECTION Record(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"); }
    aiUNIT& Unit(const char* name, const char* navSys = "main", float x = 0.0f)
    {
        // Units are held by pointer, so references from earlier calls survive the growth of the
        // vector. A null navSys leaves the unit without a system, which the refusal tests need.
        m_units.push_back(std::make_unique<aiUNIT>());
        aiUNIT& unit = *m_units.back();
        unit.InitSubsystems();
        unit.SetName(dsSTRING(name));
        unit.SetPosition({x, 0.0f, 0.0f});
        if (navSys)
            unit.SetNavSys(navSys);
        // Gives the unit its target record in the system.
        m_system->GetTargets().Acquire(&unit);
        return unit;
    }
    aiGRP_MANAGER& Groups() { return m_system->GetGroups(); }
    // A group of the type made by the unit (an empty name: automatic).
    aiGROUP* Create(aiUNIT& unit, const char* type = "ATTACK", const char* name = "")
    {
        dsSTRING error;
        // Joining is allowed here, so with an empty name the unit may end up in an existing group
        // of the type and no new one is made. Use a name when a test needs a separate group.
        EXPECT_TRUE(Groups().CreateGroup(&unit, dsSTRID(type), dsSTRING(name), true, error)) << error.CStr();
        return Groups().GetUnitGroup(&unit);
    }
    // Reads one of the script's counters. The tests compare two readings to see whether a hook ran
    // in between.
    static int Var(const aiGROUP& group, const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(group.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value.AsInt();
    }
    static void SetFlag(const aiGROUP& group, const char* name)
    {
        // Switches on "refuse" or "prepareFails" in this group's script. A failed assertion leaves
        // just this helper, and the calling test goes on.
        dsDATA on;
        on.AssignBool(true);
        ASSERT_TRUE(group.GetScriptObject().SetVarByName(dsSTRID(name), on).IsOk()) << name;
    }
    static std::vector<int> Wps(const aiGROUP& group)
    {
        // The ids keep the order of the set, so a comparison with a list checks the order as well
        // as the contents.
        std::vector<int> wps;
        for (const aiWP_ENTRY& e : group.GetWPSet())
            wps.push_back(e.wp);
        return wps;
    }

    // Deleted by hand in TearDown, after the groups and the units.
    aiSYSTEM* m_system = nullptr;
    navMANAGER* m_nav = nullptr;
    int32_t m_wp[6] = {};
    std::vector<std::unique_ptr<aiUNIT>> m_units;
};

TEST_F(AiGroups, RemovingTheLeaderMakesTheLastMemberLeader)
{
    aiUNIT& a = Unit("a");
    aiUNIT& b = Unit("b");
    aiUNIT& c = Unit("c");
    aiGROUP* group = Create(a);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetNavSysName().CStr(), "main");   // from the first member
    ASSERT_TRUE(group->AddMember(&b));
    ASSERT_TRUE(group->AddMember(&c));
    EXPECT_TRUE(group->AddMember(&c));   // already a member
    // The three are a, who joined by creating the group, then b and c. The repeated request for c
    // succeeds without calling the hook again.
    EXPECT_EQ(Var(*group, "adds"), 3);

    EXPECT_TRUE(group->LeadGroup(&a));   // the leader: true and silent
    // This also shows that becoming leader by creating the group does not call OnLeadGroup.
    EXPECT_EQ(Var(*group, "leads"), 0);
    EXPECT_EQ(group->GetMember(5), nullptr);
    EXPECT_EQ(group->GetMember(-1), nullptr);
    EXPECT_EQ(group->GetMemberSorted(3), nullptr);

    // With a gone the members are b and c, and the last of them takes over. This time the script
    // hears of it, and the removed unit's own pointer to the group is cleared.
    group->RemoveMember(&a);
    EXPECT_EQ(group->GetLeader(), &c);
    EXPECT_EQ(Var(*group, "leads"), 1);
    EXPECT_EQ(a.GetState().group, nullptr);
    group->RemoveMember(&b);   // not the leader: no new leader
    EXPECT_EQ(Var(*group, "leads"), 1);
    EXPECT_EQ(group->GetMembersCount(), 1);
    // A unit that has left cannot be made leader.
    EXPECT_FALSE(group->LeadGroup(&a));
}

// A unit's navigation agent finds the point to join its group at: the
// centre of its other living members (nothing stands in the way here: the
// fixture has no collision scene). A lone unit, or one whose mates are all
// dead, has none.
TEST_F(AiGroups, TheGroupPointIsTheCentreOfTheOtherLivingMembers)
{
    aiUNIT& a = Unit("a", "main", 0.0f);
    aiUNIT& b = Unit("b", "main", 2.0f);
    aiUNIT& c = Unit("c", "main", 4.0f);
    aiUNIT& d = Unit("d", "main", 30.0f);
    aiGROUP* group = Create(a);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(a.navAgent, nullptr);
    m3dV point;
    EXPECT_FALSE(a.navAgent->FindGroupPoint(point));   // alone
    ASSERT_TRUE(group->AddMember(&b));
    ASSERT_TRUE(group->AddMember(&c));
    ASSERT_TRUE(group->AddMember(&d));
    d.GetState().conditionFlags |= aiFLAG_DEAD;
    // The others of a are b at 2 and c at 4, so the centre is 3. The dead d at 30 is left out:
    // counted, it would pull the point to 12.
    ASSERT_TRUE(a.navAgent->FindGroupPoint(point));
    EXPECT_NEAR(point.x, 3.0f, 1e-5f);
    EXPECT_NEAR(point.z, 0.0f, 1e-5f);
    // The leader's own place counts for a member.
    ASSERT_TRUE(c.navAgent->FindGroupPoint(point));
    EXPECT_NEAR(point.x, 1.0f, 1e-5f);
    b.GetState().conditionFlags |= aiFLAG_DEAD;
    c.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FALSE(a.navAgent->FindGroupPoint(point));
    // The flags are taken back so that the groups are destroyed with living members.
    for (aiUNIT* unit : {&b, &c, &d})
        unit->GetState().conditionFlags &= ~aiFLAG_DEAD;
}

TEST_F(AiGroups, AMembersBattleStateFollowsItsOwnBitsThenTheFirstMemberThatDecides)
{
    aiUNIT& a = Unit("a");
    aiUNIT& b = Unit("b");
    aiUNIT& c = Unit("c");
    aiUNIT foe;
    m_system->GetTargets().Acquire(&foe);
    aiGROUP* group = Create(a);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->AddMember(&b));
    ASSERT_TRUE(group->AddMember(&c));
    a.InitSubsystems();
    // A perception made by hand for a alone: updating it changes a's battle state and leaves the
    // bits set on b and c as the row put them.
    aiPERCEPTION perception(&a);
    // {a's forcing bits, b's, c's, b in battle, a has an enemy, a in battle}
    struct CASE {
        uint32_t a, b, c;
        bool bInBattle, enemy, battle;
    } const cases[] = {
        {0u, 0u, 0u, false, false, false},   // nobody decides, a alone is not alerted
        {aiFLAG2_BATTLE_OFF, aiFLAG2_BATTLE_ON, 0u, false, false, false},
        {aiFLAG2_BATTLE_ON, aiFLAG2_BATTLE_OFF, 0u, false, false, true},
        {0u, aiFLAG2_BATTLE_OFF, aiFLAG2_BATTLE_ON, false, false, false},   // b is met first
        {0u, 0u, aiFLAG2_BATTLE_ON, false, false, true},
        {0u, 0u, 0u, true, false, false},   // a mate's battle needs an enemy
        {0u, 0u, 0u, true, true, true},
    };
    const uint32_t kForcing = aiFLAG2_BATTLE_ON | aiFLAG2_BATTLE_OFF;
    // The member's own bits decide first: with BATTLE_OFF on a and BATTLE_ON on b the result is
    // false, and with the two swapped it is true. Only when a has neither bit are the mates asked,
    // in member order.
    for (const CASE& k : cases) {
        aiUNIT* units[] = {&a, &b, &c};
        const uint32_t bits[] = {k.a, k.b, k.c};
        // Both forcing bits are cleared before the row's are set, so nothing carries over from the
        // row before. The other flags are kept.
        for (int i = 0; i < 3; ++i)
            units[i]->GetState().flags = (units[i]->GetState().flags & ~kForcing) | bits[i];
        // Sets b's battle state directly, since b's own perception is not updated here.
        b.GetState().switchFlags = k.bInBattle ? b.GetState().switchFlags | aiSWITCH_IN_BATTLE
                                               : b.GetState().switchFlags & ~aiSWITCH_IN_BATTLE;
        if (k.enemy)
            ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(a, &foe, false, nullptr));
        else
            aiENEMY_CONTROLLER::ClearEnemy(a);
        perception.Update(0.1f);
        EXPECT_EQ((a.GetState().switchFlags & aiSWITCH_IN_BATTLE) != 0, k.battle)
            << k.a << " " << k.b << " " << k.c << " " << k.bInBattle << " " << k.enemy;
    }
    // Done while foe and the perception, both locals of this test, still exist.
    a.GetSubsystems().Clear();
}

TEST_F(AiGroups, AUnitOnAnotherSystemIsRefusedBeforeTheScriptIsAsked)
{
    aiUNIT& a = Unit("a");
    aiUNIT& far = Unit("far", "side");
    aiUNIT& none = Unit("none", nullptr);
    aiGROUP* group = Create(a);
    // Read after the creation, because the creator is put to the script too and has already been
    // counted.
    const int asked = Var(*group, "asks");
    // A different system and no system at all are both refused, and the unchanged count shows that
    // the script was not consulted.
    EXPECT_FALSE(group->AddMember(&far));
    EXPECT_FALSE(group->AddMember(&none));
    EXPECT_EQ(Var(*group, "asks"), asked);
    // A dummy group compares no systems.
    group->MakeDummyGroup(true);
    EXPECT_TRUE(group->AddMember(&far));
    EXPECT_EQ(Var(*group, "asks"), asked + 1);
}

TEST_F(AiGroups, DummyGroupsSurviveDestructionWithoutForce)
{
    // Makes a group per type, named after it, such as "ATTACK_NO_ENEMY". A second call cannot make
    // them again and answers false.
    EXPECT_TRUE(Groups().CreateNoEnemyGroups());
    EXPECT_FALSE(Groups().CreateNoEnemyGroups());   // the names are taken
    aiGROUP* dummy = Groups().FindGroupByName("ATTACK_NO_ENEMY");
    ASSERT_NE(dummy, nullptr);
    EXPECT_TRUE(dummy->IsDummyGroup());
    // Without force the call leaves a dummy group as it is; with force the group becomes invalid.
    dummy->DestroyGroup(false);
    EXPECT_TRUE(dummy->IsValid());
    dummy->DestroyGroup(true);
    EXPECT_FALSE(dummy->IsValid());
    // An invalid group stays in the list until this step, which is why IsValid() could still be
    // asked above. After it the pointer must not be used.
    Groups().UpdateGroups(0.1f);   // the dead group leaves the list
    EXPECT_EQ(Groups().FindGroupByName("ATTACK_NO_ENEMY"), nullptr);
    EXPECT_NE(Groups().FindGroupByName("DEFEND_NO_ENEMY"), nullptr);
}

TEST_F(AiGroups, TargetsAreDroppedBeforeANewOneIsSought)
{
    aiUNIT& a = Unit("a");
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->SetTargetObject(&target));
    EXPECT_EQ(group->GetTarget(), &target);
    // "NONE" is a valid request that clears the target, so the call succeeds although no target is
    // left.
    EXPECT_TRUE(group->SetTarget("NONE"));
    EXPECT_FALSE(group->IsTargetValid());
    ASSERT_TRUE(group->SetTargetObject(&target));
    group->RemoveMember(&a);
    // The request fails for want of members, yet the earlier target is gone afterwards: a failed
    // search does not restore it.
    EXPECT_FALSE(group->SetTarget("ENEMY"));   // no members
    EXPECT_EQ(group->GetTarget(), nullptr);
}

TEST_F(AiGroups, CurvesCompareWithinThePrecisionAtEveryKey)
{
    struct CASE {
        const char* a;
        const char* b;
        float precision;
        bool equal;
    };
    // Curves are written as "x;y" keys joined by "|". At x 5 the straight line from 0;0 to 10;10
    // gives 5 and the other curve 10, a gap of 5: within a precision of 10 but not of 4.
    const CASE cases[] = {
        {"0;0|10;10", "0;0|5;10|10;10", 10.0f, true},   // 5 apart at x 5
        {"0;0|10;10", "0;0|5;10|10;10", 4.0f, false},
        {"0;0|10;10", "0;0|10;10", 0.0f, true},
        {"", "0;0|10;10", 10.0f, false},   // no point
        {"0;0|10;10", "nonsense", 10.0f, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(aiCompareCurves(c.a, c.b, c.precision), c.equal) << c.a << " / " << c.b << " at " << c.precision;
    // The default distance curve: its x axis is the squared distance.
    aiUNIT& a = Unit("a");
    const aiGROUP* group = Create(a);
    // At a distance of 2.45 the squared distance is about 6, where the default curve reaches 100.
    EXPECT_NEAR(group->GetDistCurve().Evaluate(2.45f * 2.45f), 100.0f, 0.5f);
}

TEST_F(AiGroups, AutomaticNamesCountEveryCreationAttempt)
{
    aiUNIT& a = Unit("a");
    aiUNIT& b = Unit("b");
    aiUNIT& c = Unit("c");
    // One serial serves all types, so the first DEFEND group is numbered 1 and not 0.
    EXPECT_STREQ(Create(a)->GetName().CStr(), "Auto_ATTACK_0");
    EXPECT_STREQ(Create(b, "DEFEND")->GetName().CStr(), "Auto_DEFEND_1");
    dsSTRING error;
    // The MELEE class refuses every member, its creator included. The group is not kept, but the
    // number 2 it was given is used up.
    EXPECT_FALSE(Groups().CreateGroup(&c, dsSTRID("MELEE"), dsSTRING(), true, error));
    EXPECT_STREQ(error.CStr(), "just created group MELEE:'Auto_MELEE_2' reject first member (creator) 'c'");
    EXPECT_EQ(Groups().GetGroupCount(), 2);
    // c joins the existing group and makes none, so the serial stays at 3.
    EXPECT_STREQ(Create(c)->GetName().CStr(), "Auto_ATTACK_0");   // joined the first
    EXPECT_EQ(Groups().GetAutoNameSerial(), 3);
    EXPECT_STREQ(Groups().GetGroupType(&c), "ATTACK");
    // A null unit gives fixed texts, so callers can print the result without a check.
    EXPECT_STREQ(Groups().GetGroupType(nullptr), "[N/A]");
    EXPECT_STREQ(Groups().GetGroupName(nullptr).CStr(), "[no group]");
}

TEST_F(AiGroups, JoinsAndCreationsExplainTheirRefusals)
{
    aiUNIT& a = Unit("a");
    aiUNIT& b = Unit("b");
    aiUNIT& lost = Unit("lost", nullptr);
    aiGROUP* alpha = Create(a, "ATTACK", "alpha");
    // Set after the creation: the script is asked about the creator as well, and a refusal then
    // would have left no group to join.
    SetFlag(*alpha, "refuse");
    struct CASE {
        aiUNIT* unit;
        const char* type;
        const char* name;
        bool join;
        const char* error;
    };
    // Each row fails at a different check: no class for the type, no navigation system, the
    // script's refusal, and a taken name while joining is off. The full text is compared, as it
    // names the unit, the type and the group.
    const CASE cases[] = {
        {&b, "SNIPE", "", true, "unknown group type: SNIPE (can't find group class by type while create group)"},
        {&lost, "ATTACK", "", true, "ai unit 'lost' without nav system"},
        {&b, "ATTACK", "alpha", true, "group ATTACK:'alpha' reject member 'b'. failed to join existing group"},
        {&b, "DEFEND", "alpha", false, "join group is disabled and group 'alpha' is already exist"},
    };
    for (const CASE& c : cases) {
        dsSTRING error;
        EXPECT_FALSE(Groups().CreateGroup(c.unit, dsSTRID(c.type), dsSTRING(c.name), c.join, error)) << c.error;
        EXPECT_STREQ(error.CStr(), c.error);
    }
    dsSTRING error;
    // Joining has its own text for an unknown type, and it ends in a full stop and a space.
    EXPECT_FALSE(Groups().JoinGroup(&b, dsSTRING(), dsSTRID("SNIPE"), error));
    EXPECT_STREQ(error.CStr(), "unknown group type: SNIPE (can't find group class by type while join group). ");
    // None of the failed attempts left a group behind.
    EXPECT_EQ(Groups().GetGroupCount(), 1);
}

TEST_F(AiGroups, SetsFromFrontsAndTheWholeSystem)
{
    aiUNIT& a = Unit("a");
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    const std::vector<int> whole = Wps(*group);
    EXPECT_EQ(whole.size(), 6u);
    // "NAVSYS" stands for the whole system, both when taking a set and when filtering one, and
    // gives the same waypoints in the same order.
    ASSERT_TRUE(group->GetWPSetFromFront("NAVSYS"));
    EXPECT_EQ(Wps(*group), whole);
    EXPECT_TRUE(group->FilterWPSetByFront("NAVSYS"));
    EXPECT_EQ(Wps(*group), whole);
    // A filter nothing passes leaves the set.
    EXPECT_FALSE(group->FilterWPSetByFront("NONE"));
    EXPECT_FALSE(group->FilterWPSetByFront("nowhere"));
    EXPECT_EQ(Wps(*group), whole);
    EXPECT_TRUE(group->FilterWPSetByFront("yard"));
    // yard0 and yard1 are the last two of the six waypoints.
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[4], m_wp[5]}));
    // A front's disabled entry is not taken (the engine's leader switches
    // no bits).
    navNODE_SET* yard = group->GetNavSys()->FindNodeSet("yard");
    ASSERT_NE(yard, nullptr);
    // Switches off the first entry in the front's own list; the waypoint itself stays as it is. It
    // is switched back on below, since the rest of the test needs both entries.
    yard->SetEnabledAt(0, false);
    ASSERT_TRUE(group->GetWPSetFromFront("yard"));
    EXPECT_EQ(Wps(*group), (std::vector<int>{yard->IdAt(1)}));
    yard->SetEnabledAt(0, true);
    // An excluded front gives nothing, and its waypoints leave the others.
    ASSERT_TRUE(group->AddFrontToExcluders("yard"));
    // Unlike a filter, a getter that finds nothing leaves an empty set.
    EXPECT_FALSE(group->GetWPSetFromFront("yard"));
    EXPECT_FALSE(group->HaveWPSet());
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // Six waypoints less the two of the excluded "yard".
    EXPECT_EQ(group->GetWPSetCount(), 4);
    EXPECT_FALSE(group->AddFrontToExcluders("nowhere"));
    EXPECT_TRUE(group->RemoveFrontFromExcluders("yard"));
    // The front was already taken off the list, so a second removal answers false.
    EXPECT_FALSE(group->RemoveFrontFromExcluders("yard"));
}

TEST_F(AiGroups, TheAngleFilterEmptiesTheSetWhenNothingPasses)
{
    // The target record of a unit without an instance stands at the origin,
    // on wp0.
    aiUNIT& a = Unit("a", "main", 10.0f);
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->SetTargetObject(&target));
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // Seen from the target at 0, a at x 10 and the whole row lie the same way, so the angle is 0
    // and every waypoint passes, wp0 on the target included.
    EXPECT_TRUE(group->FilterWPSetByAngleVsTarget(&a, 30.0f));   // all lie towards a
    EXPECT_EQ(group->GetWPSetCount(), 6);
    EXPECT_TRUE(group->FilterWPSetByMaxDistToTarget(1.5f));
    // wp0 is 0 away and wp1 is 1 away; wp2 at 2 is beyond 1.5.
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[1]}));
    EXPECT_FALSE(group->FilterWPSetByMaxDistToTarget(-1.0f));   // leaves the set
    EXPECT_EQ(group->GetWPSetCount(), 2);
    ASSERT_TRUE(group->GetWPSetFromFront("yard"));
    // From the target, a now lies towards -x and the yard towards +x, an angle of 180 degrees. The
    // angle filter then empties the set, where the front filter would have kept it.
    a.SetPosition({-10.0f, 0.0f, 0.0f});   // now the yard lies behind the target
    EXPECT_FALSE(group->FilterWPSetByAngleVsTarget(&a, 30.0f));
    EXPECT_FALSE(group->HaveWPSet());
}

TEST_F(AiGroups, TwoMembersNeverGetOneWaypoint)
{
    aiUNIT& a = Unit("a", "main", 0.0f);
    aiUNIT& b = Unit("b", "main", 0.0f);
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->AddMember(&b));
    // Keeps a copy of the set beside the working one. The last step of this test needs it to give
    // a waypoint back.
    group->EnableReuseWPSet();
    navPATH path;
    int32_t first = -1, second = -1;
    dsSTRING error;
    // Success also reserves the chosen waypoint for the unit and takes it out of the set, which
    // leaves 5 of 6.
    ASSERT_TRUE(group->BuildPathToWPSet(&a, false, 0.0f, 1.0f, path, first, error)) << error.CStr();
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(Groups().GetReservedWP(&a), first);
    EXPECT_EQ(group->GetWPSetCount(), 5);   // less the one reserved
    group->ClearWPSet();                    // the rebuild must leave out the reserved one
    // b stands where a stands, so without the reservation it would have the same best waypoint as
    // a. The cleared set forces a rebuild, which has to respect the reservation as well.
    ASSERT_TRUE(group->BuildPathToWPSet(&b, false, 0.0f, 1.0f, path, second, error)) << error.CStr();
    EXPECT_NE(first, second);
    EXPECT_TRUE(Groups().IsWPReserved(first));
    // Peers count 30 on their own waypoint; the asker's own entry is not
    // counted.
    m3dSPL_LINEAR1D zero;
    EXPECT_EQ(Groups().GetPeerPenalty(first, {0, 0, 0}, zero, &b), aiPEER_PENALTY);
    EXPECT_EQ(Groups().GetPeerPenalty(first, {0, 0, 0}, zero, &a), 0.0f);
    EXPECT_EQ(Groups().GetPeerPenalty(-1, {0, 0, 0}, zero, &b), 0.0f);
    // Leaving the group returns the waypoint to the set (the reuse copy
    // holds it).
    const int32_t before = group->GetWPSetCount();
    // Leaving ends the reservation, and the set grows by the one waypoint that was freed.
    group->RemoveMember(&a);
    EXPECT_FALSE(Groups().IsWPReserved(first));
    EXPECT_EQ(group->GetWPSetCount(), before + 1);
}

TEST_F(AiGroups, TheUnitsJoinLeavesItsOldGroupAndNeedsANavSystem)
{
    aiUNIT& a = Unit("a");
    // No group exists yet, so the join creates one with an automatic name.
    ASSERT_TRUE(a.JoinGroup("ATTACK", ""));
    aiGROUP* attack = Groups().GetUnitGroup(&a);
    ASSERT_NE(attack, nullptr);
    EXPECT_STREQ(attack->GetName().CStr(), "Auto_ATTACK_0");
    EXPECT_FALSE(a.GetGroup().IsNull());
    // The group behaviour runs on the unit's stack while it is a member.
    EXPECT_TRUE(a.GetSubsystems().best->HasKind(bhvHLB_KIND));
    // The unit leaves its old group as part of the join. The empty group can still be read here
    // because UpdateGroups has not run.
    ASSERT_TRUE(a.JoinGroup("DEFEND", "guards"));
    EXPECT_STREQ(Groups().GetUnitGroup(&a)->GetName().CStr(), "guards");
    EXPECT_FALSE(attack->HaveMembers());
    // An unknown type leaves the unit without a group.
    EXPECT_FALSE(a.JoinGroup("NOSUCH", ""));
    EXPECT_FALSE(a.HaveGroup());
    aiUNIT& lost = Unit("lost", nullptr);
    // Without a navigation system the join fails and no membership remains.
    EXPECT_FALSE(lost.JoinGroup("ATTACK", ""));
    EXPECT_FALSE(lost.HaveGroup());
    ASSERT_TRUE(a.JoinGroup("ATTACK", ""));
    a.LeaveGroup();
    // Leaving cancels it; the stack drops it on its next step.
    a.GetSubsystems().best->FrameStep(0.1f);
    EXPECT_FALSE(a.GetSubsystems().best->HasKind(bhvHLB_KIND));
}

TEST_F(AiGroups, AJoinTheGuardRefusesKeepsTheOldGroup)
{
    aiUNIT& a = Unit("a");
    ASSERT_TRUE(a.JoinGroup("ATTACK", ""));
    aiGROUP* attack = Groups().GetUnitGroup(&a);
    // A dead unit is turned away before it leaves its group, so both the membership and the group
    // behaviour stay.
    a.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FALSE(a.JoinGroup("DEFEND", "guards"));
    EXPECT_EQ(Groups().GetUnitGroup(&a), attack);
    EXPECT_TRUE(a.GetSubsystems().best->HasKind(bhvHLB_KIND));
    a.GetState().conditionFlags &= ~aiFLAG_DEAD;
}

TEST_F(AiGroups, ThreeDimensionalSystemsAndPeerPenalties)
{
    aiUNIT& a = Unit("a");
    aiUNIT& onSide = Unit("onSide", "side");
    aiGROUP* group = Create(a);
    EXPECT_FALSE(group->Is3DNavSys());
    // This field makes a system three-dimensional. Asked with a unit, the group looks at the
    // unit's system; asked without one, at its own, which is still flat.
    m_nav->GetSystem("side")->isDomainSystem = 1;
    EXPECT_TRUE(group->Is3DNavSys(&onSide));
    EXPECT_FALSE(group->Is3DNavSys(&a));

    // Without a penalty on the system the filter keeps the set.
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // A null unit is refused, while a system without a penalty lets the whole set through and
    // answers true.
    EXPECT_FALSE(group->FilterWPSetByPeerPenalty(nullptr));
    EXPECT_TRUE(group->FilterWPSetByPeerPenalty(&a));
    EXPECT_EQ(group->GetWPSetCount(), 6);
    // A peer on wp0 costs 30 there and, by the curve, too much one away.
    group->GetNavSys()->penaltyA = 1;
    Groups().SetReservedWP(&onSide, m_wp[0]);
    // The curve runs over the squared distance. wp1 is 1 away from the reserved wp0, so it costs
    // 150 and is dropped; wp2 is 2 away, x is 4 and the cost 0. wp0 itself costs the fixed 30 and
    // stays.
    group->SetDistFnCurve("0;200|4;0|100;0");
    ASSERT_TRUE(group->FilterWPSetByPeerPenalty(&a));
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[2], m_wp[3], m_wp[4], m_wp[5]}));
    EXPECT_NEAR(group->GetWPSet()[0].cost, aiPEER_PENALTY, 1e-3f);
    // The asker's own reservation does not count against it.
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // Now the holder asks. Its reservation is the only one, so no waypoint costs anything and all
    // six stay.
    EXPECT_TRUE(group->FilterWPSetByPeerPenalty(&onSide));
    EXPECT_EQ(group->GetWPSetCount(), 6);

    // The lowest-height filter works only on a flat system.
    EXPECT_TRUE(group->FilterWPSetByMinHeight(0.5f));
    group->GetNavSys()->isDomainSystem = 1;
    EXPECT_TRUE(group->Is3DNavSys());
    EXPECT_FALSE(group->FilterWPSetByMinHeight(0.5f));
}

TEST_F(AiGroups, TheRegistriesBesideTheGroups)
{
    aiUNIT& a = Unit("a");
    aiUNIT& b = Unit("b");
    aiUNIT_LIST& list = Groups().GetUnitList();
    EXPECT_TRUE(list.Add(&a));
    // A duplicate and a null are both refused, so a unit has at most one index.
    EXPECT_FALSE(list.Add(&a));
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_TRUE(list.Add(&b));
    EXPECT_EQ(list.IndexOf(&b), 1);
    // Removing a unit moves the later ones up, so an index must not be kept across a removal.
    list.Remove(&a);
    EXPECT_EQ(list.IndexOf(&a), -1);
    EXPECT_EQ(list.IndexOf(&b), 0);

    // Counters never drop below 0, a null team is not counted.
    aiTEAM_COUNTERS counters;
    const dsSTRID guards("GUARDS");
    // The first decrease finds nothing to take and stays at 0. Had it gone to -1, the two
    // increases and one decrease that follow would end at 0 and not at 1.
    counters.Decrease(guards);
    EXPECT_EQ(counters.Get(guards), 0);
    counters.Increase(guards);
    counters.Increase(guards);
    counters.Decrease(guards);
    EXPECT_EQ(counters.Get(guards), 1);
    counters.Increase(dsSTRID());
    EXPECT_EQ(counters.Get(dsSTRID()), 0);

    // The first player perceived: some living unit has its entity as enemy.
    dsVECTOR<aiUNIT_ENTRY*> entries;
    // The entries are locals and the list holds just their addresses, so both stay in this scope.
    aiUNIT_ENTRY entryA(&a, 0), entryB(&b, 0);
    entries.Push(&entryA);
    entries.Push(&entryB);
    aiUNIT& player = Unit("player");
    EXPECT_FALSE(aiSomeUnitPerceivesFirstPlayer(entries));   // no player
    gsPLAYER_LIST& players = gsGetPlayerList();
    // Being in the player list is not enough; the answer turns true once b has the player as its
    // enemy.
    ASSERT_GE(players.AddEntity(&player, sslOBJ_REF(), true), 0);
    EXPECT_FALSE(aiSomeUnitPerceivesFirstPlayer(entries));
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(b, &player, true, nullptr));
    EXPECT_TRUE(aiSomeUnitPerceivesFirstPlayer(entries));
    // The player list is shared by the whole program, so the unit must leave it before the fixture
    // destroys it. It also shows that b's enemy no longer counts once there is no player.
    players.RemoveEntity(&player);
    EXPECT_FALSE(aiSomeUnitPerceivesFirstPlayer(entries));
}

TEST_F(AiGroups, AssociationTakesTheNearestByTheDistanceCurve)
{
    // The target record of a unit without an instance stands at the origin.
    aiUNIT& a = Unit("a", "main", 10.0f);
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    EXPECT_FALSE(group->GetWPSetFromTargetAssocDistFn(3, false));   // no target yet
    ASSERT_TRUE(group->SetTargetObject(&target));
    group->SetDistFnCurve("0;0|16;100");
    // With 100 reached at a squared distance of 16, wp0, wp1 and wp2 cost 0, 6.25 and 25, the
    // three cheapest. The position of a plays no part.
    ASSERT_TRUE(group->GetWPSetFromTargetAssocDistFn(3, false));
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[1], m_wp[2]}));
    EXPECT_NEAR(group->GetWPSet()[1].cost, 6.25f, 1e-3f);
    // A count of 0 associates nothing and is a failure.
    EXPECT_FALSE(group->GetWPSetFromTargetAssocDistFn(0, false));

    // The filter keeps the associated entries, their values added; none
    // associated leaves the set.
    ASSERT_TRUE(group->GetWPSetFromFront("yard"));
    // yard0 has a squared distance of 16 and so a value of 100, and yard1 lies farther still.
    // Neither is associated, even with room for six.
    EXPECT_FALSE(group->FilterWPSetByTargetAssocDistFn(6, false));
    EXPECT_EQ(group->GetWPSetCount(), 2);
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    ASSERT_TRUE(group->FilterWPSetByTargetAssocDistFn(2, false));
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[1]}));
    // The value is added to the entry's cost, and the set taken from the whole system starts at 0,
    // so wp1 ends at 6.25.
    EXPECT_NEAR(group->GetWPSet()[1].cost, 6.25f, 1e-3f);
}

TEST_F(AiGroups, EachPathFailureHasItsText)
{
    aiUNIT& a = Unit("a");
    aiUNIT& lost = Unit("lost", nullptr);
    aiUNIT& far = Unit("far", "side");
    aiUNIT& m = Unit("m");
    aiGROUP* group = Create(a);
    // As a dummy the group does not compare systems, so a unit from "side" can be a member. That
    // is how the failure between two systems can come about.
    group->MakeDummyGroup(true);
    ASSERT_TRUE(group->AddMember(&far));
    // A memberless group of the class that cannot rebuild its set.
    ASSERT_TRUE(Groups().CreateNoEnemyGroup(dsSTRID("MELEE")));
    aiGROUP* refusing = Groups().FindGroupByName("MELEE_NO_ENEMY");
    ASSERT_NE(refusing, nullptr);
    navPATH path;
    // Starts at 0, a valid id, so that the -1 found below shows that a failed call writes it.
    int32_t wp = 0;
    dsSTRING error;
    EXPECT_FALSE(group->BuildPathToWPSet(&lost, false, 0.0f, 0.0f, path, wp, error));
    EXPECT_STREQ(error.CStr(), "ai unit without nav system");
    EXPECT_EQ(wp, -1);
    // The script's RebuildWPSet answers false and the set is empty, so the search ends before any
    // path is tried.
    EXPECT_FALSE(refusing->BuildPathToWPSet(&m, false, 0.0f, 0.0f, path, wp, error));
    EXPECT_STREQ(error.CStr(), "no destination points after RebuildWPSet (WP Set is empty)");
    EXPECT_FALSE(group->BuildPathToWPSet(&far, false, 0.0f, 0.0f, path, wp, error));
    EXPECT_STREQ(error.CStr(), "can't build path to WP Set target is in other NS. Can't build path to NS 'main': "
                               "no path leads from one nav system into another");
    // Makes PrepareAIWPSet answer false for every unit, which is reported as a set left empty by
    // the filtering.
    SetFlag(*group, "prepareFails");
    // The narrowing for one unit must not cost the group its set, so the count is compared before
    // and after the failure.
    const int32_t count = group->GetWPSetCount();
    EXPECT_FALSE(group->BuildPathToWPSet(&a, false, 0.0f, 0.0f, path, wp, error));
    EXPECT_STREQ(error.CStr(), "no destination points after filtering for 'a'(WP Set is empty)");
    EXPECT_EQ(group->GetWPSetCount(), count);   // put back
    // A new unit for each waypoint, since a unit holds one reservation at a time. "prepareFails"
    // is still on, so the text below also shows that reserved waypoints are left out before the
    // script narrows the set.
    for (int i = 0; i < 6; ++i)
        Groups().SetReservedWP(&Unit("holder"), m_wp[i]);
    group->ClearWPSet();
    EXPECT_FALSE(group->BuildPathToWPSet(&a, false, 0.0f, 0.0f, path, wp, error));
    EXPECT_STREQ(error.CStr(), "no destination points after exclusion of already used WPs");
}

}   // namespace

namespace {

// A squad that leads the group it is given.
class LEADING_SQUAD : public aiSQUAD {
public:
    // Gives the group directly, where a plain squad would ask its script for it.
    aiGROUP* GetSquadGroup() const override { return group; }
    aiGROUP* group = nullptr;
};

class STARTING_SQUAD : public aiSQUAD {
public:
    // The test decides through the field whether the start is refused.
    bool Init(intptr_t) override { return starts; }
    bool starts = false;
};

TEST_F(AiGroups, OnlyTheFirstStartThatIsNotRefusedCreatesTheSquad)
{
    STARTING_SQUAD squad;
    // A refused start leaves the creation pending, so the next attempt can still carry it out. The
    // first accepted start clears the flag.
    EXPECT_EQ(squad.DefaultMessage(iaMSG_INIT, 0, nullptr), iaREPLY_REFUSED);
    EXPECT_TRUE(squad.squadFlags & aiSQUAD_ON_CREATE_PENDING);
    squad.starts = true;
    EXPECT_NE(squad.DefaultMessage(iaMSG_INIT, 0, nullptr), iaREPLY_REFUSED);
    EXPECT_FALSE(squad.squadFlags & aiSQUAD_ON_CREATE_PENDING);
}

TEST_F(AiGroups, SquadsMeasureTheirMembersAgainstFronts)
{
    aiSQUAD plain;   // its script has no "GetGroup"
    // Without a group every distance is aiGROUP_FAR and no member is in a front, so callers need
    // no check of their own.
    EXPECT_EQ(plain.GetDistMemberToFront(0, "yard"), aiGROUP_FAR);
    EXPECT_EQ(plain.GetDistMemberToFrontTarget(0, "yard"), aiGROUP_FAR);
    EXPECT_FALSE(plain.IsMemberInFront(0, "yard"));

    aiUNIT& a = Unit("a", "main", 4.0f);
    LEADING_SQUAD squad;
    squad.group = Create(a);
    EXPECT_NEAR(squad.GetDistMemberToFront(0, "yard"), 0.0f, 1e-4f);   // on yard0
    // A missing front and a member index out of range both give aiGROUP_FAR, the same as a missing
    // group.
    EXPECT_EQ(squad.GetDistMemberToFront(0, "NONE"), aiGROUP_FAR);     // no such front
    EXPECT_EQ(squad.GetDistMemberToFront(3, "yard"), aiGROUP_FAR);     // no such member
    dsSTRING error;
    EXPECT_EQ(squad.GetFront(*squad.group, "NONE", error), nullptr);
    EXPECT_STREQ(error.CStr(), "Can't find front");
    ASSERT_TRUE(Groups().CreateNoEnemyGroup(dsSTRID("DEFEND")));
    // This group was made without a member and so never took over a navigation system. It gets its
    // own text, apart from the one for a missing front.
    EXPECT_EQ(squad.GetFront(*Groups().FindGroupByName("DEFEND_NO_ENEMY"), "yard", error), nullptr);
    EXPECT_STREQ(error.CStr(), "Can't find squad nav system");

    // The reserved waypoint counts only inside the front.
    Groups().SetReservedWP(&a, m_wp[1]);
    EXPECT_EQ(squad.GetDistMemberToFrontTarget(0, "yard"), aiGROUP_FAR);
    Groups().SetReservedWP(&a, m_wp[5]);
    EXPECT_NEAR(squad.GetDistMemberToFrontTarget(0, "yard"), 1.0f, 1e-4f);

    // A front without waypoints: the square root of the starting minimum.
    navNODE_SET* yard = squad.GetFront(*squad.group, "yard", error);
    ASSERT_NE(yard, nullptr);
    // The text still held the failure from above, so this shows that a successful call clears it.
    EXPECT_TRUE(error.IsEmpty());
    // Empties the live front that the squad looks at, not a copy, removing the first entry until
    // none is left.
    while (!yard->IsEmpty())
        yard->Remove(yard->LocalAt(0));
    // 1414.2 squared is about 2,000,000. With no waypoint to lower it, the starting minimum of the
    // squared distance comes through as the result, which differs from aiGROUP_FAR for a missing
    // front.
    EXPECT_NEAR(squad.GetDistMemberToFront(0, "yard"), 1414.2f, 0.1f);
}

}   // namespace

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, which the caller has to check. Binary
    // mode keeps the line ends as they are in the file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(AiGroups, TheDemoGroupClassesCompileInTheirOrder)
{
    aiGRP_MANAGER& groups = Groups();
    const char* const classes[][2] = {{"grp_base", "BASE"},     {"grp_squad", "SQUAD"},   {"grp_attack", "ATTACK"},
                                      {"grp_defend", "DEFEND"}, {"grp_follow", "FOLLOW"}, {"grp_melee", "MELEE"},
                                      {"grp_chase", "CHASE"}};
    // SetUp has already bound ATTACK, DEFEND and MELEE, so the loop binds them anew; no group may
    // still run on the earlier classes.
    groups.DestroyAllGroups();
    for (const auto& c : classes) {
        const std::string file = std::string("data/demo/") + c[0] + ".ssl";
        const std::string text = ReadFile(tvxtest::SourcePath(file.c_str()));
        // A missing file stops the test here with its name, before an empty text could be reported
        // as a class that does not compile.
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_TRUE(groups.RegisterGroupClassFrom(Record(text.c_str()), c[0], dsSTRID(c[1]), file.c_str())) << file;
    }
}

TEST_F(AiGroups, ClassFilesThatDoNotCompileLeaveTheTypeUnbound)
{
    // From no record at all to a script that does not compile. The last one repeats IsAcceptMember
    // from its parent without "override", the word that makes the same function acceptable in
    // kRefusingClass.
    const char* const files[] = {
        "",                                               // no record
        "c {\n}\n",                                       // no script
        "c {\n#ssl_begin\n#ssl_end\n}\n",                 // an empty script
        "c {\n#ssl_begin\nfunc Broken(\n#ssl_end\n}\n",   // does not compile
        ("c {\n  parentClass = \"grp_test\"\n#ssl_begin\nfunc IsAcceptMember(ai : object) : bool\n  return true\n"
         "end\n#ssl_end\n}\n"),   // redefines an inherited function without override
    };
    for (const char* text : files)
        EXPECT_FALSE(Groups().RegisterGroupClassFrom(Record(text), "grp_bad", dsSTRID("FOLLOW"), "mem")) << text;
    aiUNIT& a = Unit("a");
    dsSTRING error;
    // SetUp leaves FOLLOW unbound, so the unknown type proves that none of the five attempts bound
    // it, not even in part.
    EXPECT_FALSE(Groups().CreateGroup(&a, dsSTRID("FOLLOW"), dsSTRING(), true, error));
    EXPECT_STREQ(error.CStr(), "unknown group type: FOLLOW (can't find group class by type while create group)");
}

}   // namespace

namespace {

TEST_F(AiGroups, AMemberThatChangesItsSystemTakesAnOnlyGroupAlongOrLeaves)
{
    aiUNIT& a = Unit("a");
    aiGROUP* group = Create(a);
    // As the only member, a takes the group along to the new system.
    a.SetNavSys("side");
    EXPECT_STREQ(group->GetNavSysName().CStr(), "side");   // the only member
    aiUNIT& b = Unit("b", "side");
    ASSERT_TRUE(group->AddMember(&b));
    // With two members the group keeps its system, and the one that changed is removed.
    b.SetNavSys("main");
    EXPECT_FALSE(group->IsContain(&b));
    EXPECT_STREQ(group->GetNavSysName().CStr(), "side");
}

}   // namespace

namespace {

TEST_F(AiGroups, TheDistanceCurveChoosesTheWaypointsNearTheTarget)
{
    // The target stands on wp0; "0;0|6;100" refuses squared distances of 6
    // and more (values above 99).
    aiUNIT& a = Unit("a");
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    // Without a target there is nothing to measure from, and the call answers false.
    EXPECT_FALSE(group->GetWPSetFromTargetDistFn(5));   // no target yet
    ASSERT_TRUE(group->SetTargetObject(&target));
    // The squared distances 0, 1 and 4 give 0, 16.7 and 66.7. wp3 at 9 is past the last key and
    // refused, so three come back although five were asked for.
    ASSERT_TRUE(group->GetWPSetFromTargetDistFn(5));
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[1], m_wp[2]}));
    // The count keeps the cheapest two of the three.
    ASSERT_TRUE(group->GetWPSetFromTargetDistFn(2));
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[1]}));
    EXPECT_NEAR(group->GetWPSet()[1].cost, 100.0f / 6.0f, 0.01f);
    // A unit without an enemy leaves the set as it is.
    EXPECT_TRUE(group->FilterWPSetByDistToEnemy(&a, 1));
    EXPECT_EQ(group->GetWPSetCount(), 2);
    EXPECT_FALSE(group->FilterWPSetByDistToEnemyLessDist(&a, 1.0f));
    // Without a nav system no path is measured.
    ASSERT_TRUE(Groups().CreateNoEnemyGroup(dsSTRID("DEFEND")));
    // Made without members, this group has no navigation system. A distance that cannot be
    // measured is aiGROUP_FAR, but a null unit gives 0.
    aiGROUP* dummy = Groups().FindGroupByName("DEFEND_NO_ENEMY");
    ASSERT_TRUE(dummy->SetTargetObject(&target));
    EXPECT_EQ(dummy->GetDistToTargetViaNavSys(&a), aiGROUP_FAR);
    EXPECT_EQ(dummy->GetDistToTargetViaNavSys(nullptr), 0.0f);
}

}   // namespace

namespace {

TEST_F(AiGroups, ChangingToTheTargetsSystemSkipsTheIgnoredOnes)
{
    // Both systems hold a waypoint at the origin, where the target stands.
    m_nav->GetSystemAt(m_nav->FindSystem("main"))->UpdateBounds();
    // The bounds are brought up to date by hand after the waypoints were added, before the systems
    // are compared by their place relative to the target.
    m_nav->GetSystemAt(m_nav->FindSystem("side"))->UpdateBounds();
    aiUNIT& a = Unit("a");
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->SetTargetObject(&target));
    // "main" and "side" fit equally well, and "main" is met first. Choosing the system the group
    // already has is no change, hence false.
    EXPECT_FALSE(group->ChangeNSToTarget(4));   // the first on ties is its own
    EXPECT_FALSE(group->AddNSToIgnoreList("nowhere"));
    ASSERT_TRUE(group->AddNSToIgnoreList("main"));
    ASSERT_TRUE(group->AddNSToIgnoreList("main"));   // no duplicate
    // Adding a name twice succeeds but stores it once, so a single removal is enough below.
    EXPECT_EQ(group->GetNSIgnoreList().Count(), 1);
    // With "main" ignored, "side" is the one left to choose, and the group moves there.
    EXPECT_TRUE(group->ChangeNSToTarget(4));
    EXPECT_STREQ(group->GetNavSysName().CStr(), "side");
    EXPECT_TRUE(group->RemoveNSFromIgnoreList("main"));
    EXPECT_FALSE(group->RemoveNSFromIgnoreList("main"));
}

}   // namespace

namespace {

TEST_F(AiGroups, AvoidingADirectionDropsTheWaypointsAlongItEitherWay)
{
    // self on wp2; avoided: the direction to x = +10 (and its opposite).
    aiUNIT& self = Unit("self", "main", 2.0f);
    aiUNIT& danger = Unit("danger", "main", 10.0f);
    aiGROUP* group = Create(self);
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // An angle of 0 avoids nothing: the call succeeds without applying the distance of 0.5 either,
    // since wp2 under the unit stays in the set.
    EXPECT_TRUE(group->FilterWPSetByAvoidDirectionFrom(&self, &danger, 0.5f, 0.0f));   // no angle: unchanged
    EXPECT_EQ(group->GetWPSetCount(), 6);
    // Every waypoint lies on the avoided line: none passes, the set stays.
    EXPECT_FALSE(group->FilterWPSetByAvoidDirectionFrom(&self, &danger, 0.5f, 30.0f));
    EXPECT_EQ(group->GetWPSetCount(), 6);
    danger.SetPosition({2.0f, 0.0f, 10.0f});   // now across the row
    // The avoided line now runs along z, so the row lies at 90 degrees to it and passes the 30
    // degree test. The distance of 1.5 then drops wp2 at 0 and wp1 and wp3 at 1, and leaves those
    // 2 and 3 away.
    EXPECT_TRUE(group->FilterWPSetByAvoidDirectionFrom(&self, &danger, 1.5f, 30.0f));
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[4], m_wp[5]}));   // wp1 and wp3 too near
    // Without an object there is no direction to avoid, and the call fails.
    EXPECT_FALSE(group->FilterWPSetByAvoidDirectionFrom(&self, nullptr, 1.0f, 30.0f));
}

}   // namespace

namespace {

// A hideout waypoint of "main" at x (a cover place bound to a fixed
// matrix), its cover plane's normal as given.
int32_t AddHideout(navMANAGER& nav, const char* name, float x, const m3dV& normal = {0.0f, 0.0f, 0.0f})
{
    // The shape carries the place and, through Claim, the holder, so a hideout needs one where a
    // plain waypoint needs just a matrix. The id returned is the one the group's sets will hold.
    navNODE node{dsSTRING(name)};
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(x, 0.0f, 0.0f);
    auto* shape = new navSHAPE_OBJECT_DIR(navSHAPE_OBJECT(dsSTRING(name), at));
    shape->SetPlaneDirection(normal);
    node.SetShape(shape);
    node.flags = navNODE_ACTIVE | navNODE_OBJECT_BOUND;
    const int32_t wp = nav.AddWaypoint(node);
    nav.GetSystem("main")->AddNode(uint16_t(wp));
    return wp;
}

// Sets the holder on the waypoint's shape. An id of -1 frees the hideout; any other is compared
// with the ownerId of a unit's navigation agent.
void Claim(navMANAGER& nav, int32_t wp, int32_t id) { nav.GetWaypointAt(wp)->GetShape()->SetOwnerId(id); }

TEST_F(AiGroups, HideoutWaypointsAreTakenOnlyWhileNobodyHoldsThem)
{
    // The target stands at the origin; "near" and "held" are hideouts one
    // and two away, "held" taken by a unit.
    const int32_t near = AddHideout(*m_nav, "near", 1.0f);
    const int32_t held = AddHideout(*m_nav, "held", 2.0f);
    Claim(*m_nav, held, 77);
    aiUNIT& a = Unit("a", "main", 4.0f);
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->SetTargetObject(&target));

    // Every getter passes over a taken hideout; the hideout getter keeps
    // hideouts only.
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // The six plain waypoints and "near"; "held" is passed over.
    EXPECT_EQ(group->GetWPSetCount(), 7);
    // Holding a hideout and reserving a waypoint are kept apart: the claim does not show up as a
    // reservation.
    EXPECT_FALSE(group->IsWPReserved(held));
    ASSERT_TRUE(group->GetWPSetHOFromTargetDistFn(5));
    EXPECT_EQ(Wps(*group), (std::vector<int>{near}));
    // With both hideouts taken the getter has nothing left to offer and answers false.
    Claim(*m_nav, near, 78);
    EXPECT_FALSE(group->GetWPSetHOFromTargetDistFn(5));
    Claim(*m_nav, near, -1);

    // The hideout filter: either form keeps the free hideout; a set without
    // one stays as it was.
    for (bool acquire : {true, false}) {
        // The set is taken anew for each form, because the filter of the round before has cut it
        // down.
        ASSERT_TRUE(group->GetWPSetFromNavSys());
        EXPECT_TRUE(group->FilterWPSetByHO(acquire)) << acquire;
        EXPECT_EQ(Wps(*group), (std::vector<int>{near})) << acquire;
        ASSERT_TRUE(group->GetWPSetFromFront("yard"));
        EXPECT_FALSE(group->FilterWPSetByHO(acquire)) << acquire;
        EXPECT_EQ(group->GetWPSetCount(), 2) << acquire;
    }
}

TEST_F(AiGroups, HideoutsAgainstTheEnemyAreThoseTheUnitMayTakeFarEnough)
{
    const int32_t near = AddHideout(*m_nav, "near", 1.0f);
    aiUNIT& a = Unit("a", "main", 4.0f);
    aiUNIT& other = Unit("other", "main", 5.0f);
    aiUNIT& enemy = Unit("enemy", "main", 10.0f);
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->AddMember(&other));
    // The two agents get different ids, so that a claim with id 5 belongs to a and shuts out the
    // other.
    a.navAgent->ownerId = 5;
    other.navAgent->ownerId = 6;
    // Held by a: it may take it, the other may not.
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(a, &enemy, true, nullptr));
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(other, &enemy, true, nullptr));
    // The filter measures from the enemy position stored in each unit's state, so it is written
    // directly. "near" at 1 is then 9 away from it: enough for 2, too little for 9.5.
    a.GetState().enemy.origin = {10.0f, 0.0f, 0.0f};
    other.GetState().enemy.origin = {10.0f, 0.0f, 0.0f};

    struct CASE {
        aiUNIT* unit;
        float minDist;
        bool kept;
    } cases[] = {{&a, 2.0f, true}, {&a, 9.5f, false}, {&other, 2.0f, false}};
    for (const CASE& c : cases) {
        // The set is built while the hideout is free (a held one is no
        // getter's), then a holds it.
        Claim(*m_nav, near, -1);
        ASSERT_TRUE(group->GetWPSetFromNavSys());
        Claim(*m_nav, near, 5);
        const int32_t before = group->GetWPSetCount();
        // The third row fails on the holder and not on the distance: 9 would be enough, but the
        // hideout is held under a's id.
        EXPECT_EQ(group->FilterWPSetByHOvsEnemy(c.unit, c.minDist), c.kept) << c.minDist;
        if (c.kept)
            EXPECT_EQ(Wps(*group), (std::vector<int>{near}));
        else
            EXPECT_EQ(group->GetWPSetCount(), before);
    }
    EXPECT_FALSE(group->FilterWPSetByHOvsEnemy(nullptr, 2.0f));
}

TEST_F(AiGroups, TheTargetsCoverPlaneKeepsTheWaypointsInFrontOfIt)
{
    // The target at the origin holds "cover", whose plane faces -x: only
    // wp0 (on the plane) is not behind it.
    aiUNIT& a = Unit("a", "main", 4.0f);
    aiUNIT& target = Unit("target");
    // The cover stands at 0.5 and its normal points to -x, so the waypoints towards +x lie behind
    // it.
    const int32_t cover = AddHideout(*m_nav, "cover", 0.5f, {-1.0f, 0.0f, 0.0f});
    aiGROUP* group = Create(a);
    ASSERT_TRUE(group->SetTargetObject(&target));
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // Held by nobody: the target has no plane, nothing changes.
    EXPECT_EQ(group->TargetHideoutNode(), nullptr);
    EXPECT_TRUE(group->FilterWPSetByTargetHOPlane());
    EXPECT_EQ(group->GetWPSetCount(), 7);
    // The link between the target and its hideout is the equal id on the agent and on the shape.
    // Nothing else connects them, and the position is not compared.
    target.navAgent->ownerId = 9;
    Claim(*m_nav, cover, 9);
    EXPECT_EQ(group->TargetHideoutNode(), m_nav->GetWaypointAt(cover));
    ASSERT_TRUE(group->FilterWPSetByTargetHOPlane());
    // The filter drops "cover" itself too, since at 0.5 it lies on the +x side.
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0]}));
}

TEST_F(AiGroups, AThreeDimensionalSystemRefusesTheLeadersNodeMaskAlsoThroughLinkedNodes)
{
    aiUNIT& a = Unit("a");
    aiGROUP* group = Create(a);
    // The mask is taken from the leader's agent, and a leads as the creator. wp3 gets the flag
    // that the mask refuses.
    a.navAgent->nodeMask = navNODE_TRANSITION;
    m_nav->GetWaypointAt(m_wp[3])->flags |= navNODE_TRANSITION;
    // "pair" is a compound node whose member wp3 carries the flag: the
    // linked-node test refuses it with wp3.
    navNODE pair{dsSTRING("pair")};
    m3dMATR at;
    at.SetIdentity();
    auto* shape = new navSHAPE_COMPOUND(navSHAPE_OBJECT(dsSTRING("pair"), at));
    shape->AddMember(uint16_t(m_wp[3]));
    pair.SetShape(shape);
    pair.flags = navNODE_ACTIVE | navNODE_OBJECT_BOUND;
    const int32_t pairWp = m_nav->AddWaypoint(pair);
    m_nav->GetSystem("main")->AddNode(uint16_t(pairWp));
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    // On a flat system the mask is not applied: the six waypoints and "pair" are all taken.
    EXPECT_EQ(group->GetWPSetCount(), 7);
    group->GetNavSys()->isDomainSystem = 1;
    ASSERT_TRUE(group->GetWPSetFromNavSys());
    EXPECT_EQ(Wps(*group), (std::vector<int>{m_wp[0], m_wp[1], m_wp[2], m_wp[4], m_wp[5]}));
}

TEST_F(AiGroups, TheUnitsFightingTheTargetAreNoticedByALiveMember)
{
    aiUNIT& a = Unit("a");
    aiUNIT& fighter = Unit("fighter");
    aiUNIT& idle = Unit("idle");
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a);
    aiUNIT_LIST& list = Groups().GetUnitList();
    // The search goes through the manager's unit list, not the group, so the units have to be
    // entered by hand. "idle" is in it without an enemy, to show that being listed is not enough.
    list.Add(&a);
    list.Add(&fighter);
    list.Add(&idle);
    ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(fighter, &target, true, nullptr));
    dsVECTOR<aiUNIT*> found;
    group->CollectPossibleEnemiesFromTarget(&a, found);
    EXPECT_TRUE(found.IsEmpty());   // no target yet
    ASSERT_TRUE(group->SetTargetObject(&target));
    group->CollectPossibleEnemiesFromTarget(&a, found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found[0], &fighter);
    // The member's enemy tracker notices them as possible enemies.
    group->AddPossibleEnemiesFromTarget(&a);
    // The fighter is noted as a possible enemy with a time of 5.
    ASSERT_EQ(a.GetState().notices.Count(), 1);
    EXPECT_EQ(a.GetState().notices[0].object.Get(), &fighter);
    EXPECT_FLOAT_EQ(a.GetState().notices[0].time, 5.0f);
    a.GetState().conditionFlags |= aiFLAG_REMOVED;
    // The list still held the fighter from the call before, so an empty one shows that it is
    // cleared first, even when the member is refused.
    group->CollectPossibleEnemiesFromTarget(&a, found);
    EXPECT_TRUE(found.IsEmpty());
    // Cleared so that the check below can tell whether the removed member notices anything new.
    a.GetState().notices.Clear();
    group->AddPossibleEnemiesFromTarget(&a);
    EXPECT_TRUE(a.GetState().notices.IsEmpty());
    a.GetState().conditionFlags &= ~aiFLAG_REMOVED;
    group->CollectPossibleEnemiesFromTarget(nullptr, found);
    EXPECT_TRUE(found.IsEmpty());
}

TEST_F(AiGroups, SuspendingTheAiHoldsEveryGroupScript)
{
    aiUNIT& a = Unit("a");
    aiGROUP* group = Create(a);
    // A dummy group without members is included, since suspending must reach every group and not
    // just those with units.
    ASSERT_TRUE(Groups().CreateNoEnemyGroup(dsSTRID("DEFEND")));
    const aiGROUP* dummy = Groups().FindGroupByName("DEFEND_NO_ENEMY");
    m_system->DoSuspend(true);
    EXPECT_TRUE(group->GetScriptObject().GetFlags() & sslOBJ_HOLD_DELAYED);
    EXPECT_TRUE(dummy->GetScriptObject().GetFlags() & sslOBJ_HOLD_DELAYED);
    // Resuming takes the flag off both scripts again.
    m_system->DoSuspend(false);
    EXPECT_FALSE(group->GetScriptObject().GetFlags() & sslOBJ_HOLD_DELAYED);
    EXPECT_FALSE(dummy->GetScriptObject().GetFlags() & sslOBJ_HOLD_DELAYED);
}

}   // namespace

namespace {

std::vector<std::string>& KilledLog()
{
    // The lambda given to the services captures nothing, so it needs a log it can reach without
    // one. The log outlives the test and is therefore cleared before use.
    static std::vector<std::string> log;
    return log;
}

TEST_F(AiGroups, TheKillSwitchSendsThePlayersEnemiesToTheirRagdollDeath)
{
    // The team table is shared by the whole program, so the test starts from an empty one and
    // empties it again at the end.
    gsTEAMS::Get().Clear();
    for (const char* team : {"PLAYERS", "RAIDERS", "GUARDS"})
        gsTEAMS::Get().AddTeam(dsSTRID(team));
    // Only RAIDERS are made enemies of the players. GUARDS get no relation, so the guard shows
    // that a unit on another team is not killed for that alone.
    ASSERT_TRUE(aiSetTeamsRelation("RAIDERS", "PLAYERS", gsTEAM_ENEMY));
    aiUNIT& raider = Unit("raider");
    aiUNIT& guard = Unit("guard");
    aiUNIT& dead = Unit("dead");
    ASSERT_NE(ai_test::GiveTeam(raider, "RAIDERS"), nullptr);
    ASSERT_NE(ai_test::GiveTeam(guard, "GUARDS"), nullptr);
    ASSERT_NE(ai_test::GiveTeam(dead, "RAIDERS"), nullptr);
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    aiUNIT_ENTRY entries[] = {aiUNIT_ENTRY(&raider, 0), aiUNIT_ENTRY(&guard, 0), aiUNIT_ENTRY(&dead, 0)};
    dsVECTOR<aiUNIT_ENTRY*> list;
    for (aiUNIT_ENTRY& entry : entries)
        list.Push(&entry);

    // The services are global, so the present ones are kept and put back at the end.
    const aiOBJECT_SERVICES saved = aiGetObjectServices();
    aiOBJECT_SERVICES services;
    services.dieByKind = [](iaIACTOR& object, const char* kind) {
        KilledLog().push_back(std::string(static_cast<aiUNIT&>(object).GetName().CStr()) + ":" + kind);
    };
    aiSetObjectServices(services);
    KilledLog().clear();
    // Of the three, the guard is no enemy and the third unit is already dead. The count and the
    // log both show that the raider alone was sent to its death.
    EXPECT_EQ(aiKillPlayersEnemies(list), 1);
    EXPECT_EQ(KilledLog(), (std::vector<std::string>{"raider:RAGDOLL"}));
    aiResetObjectServices();
    aiSetObjectServices(saved);
    gsTEAMS::Get().Clear();
}

}   // namespace

namespace {

// A root class whose set is the hideouts near the target, and which calls
// the other functions of this family from its script.
const char kHideoutClass[] = "grp_hideouts {\n"
                             "#ssl_begin\n"
                             "func IsAcceptMember(ai : object) : bool\n"
                             "  return true\n"
                             "end\n"
                             "func RebuildWPSet() : bool\n"
                             "  if GetWPSetHOFromTargetDistFn(3) == false\n"
                             "    return false\n"
                             "  end\n"
                             "  return FilterWPSetByHO(true)\n"
                             "end\n"
                             "func Probe(ai : object) : bool\n"
                             "  SmokeOutEnemyFromHO()\n"
                             "  AddPossibleEnemiesFromTarget(ai)\n"
                             "  if GetWPSetFromChaser(ai)\n"
                             "    return false\n"
                             "  end\n"
                             "  return FilterWPSetByTargetHOPlane()\n"
                             "end\n"
                             "func Narrow(ai : object) : bool\n"
                             "  return FilterWPSetByHOvsEnemy(ai, 1) or FilterWPSetByHOvsTargetHODir()\n"
                             "end\n"
                             "#ssl_end\n"
                             "}\n";

TEST_F(AiGroups, GroupScriptsBuildTheirSetFromTheHideoutsNearTheTarget)
{
    // FOLLOW is still free after SetUp, so the class gets a type of its own and the other groups
    // are not touched.
    ASSERT_TRUE(Groups().RegisterGroupClassFrom(Record(kHideoutClass), "grp_hideouts", dsSTRID("FOLLOW"), "mem"));
    const int32_t near = AddHideout(*m_nav, "near", 1.0f);
    aiUNIT& a = Unit("a", "main", 4.0f);
    aiUNIT& target = Unit("target");
    aiGROUP* group = Create(a, "FOLLOW");
    ASSERT_NE(group, nullptr);
    // This runs the script's RebuildWPSet, which gives up when the hideout getter finds no target.
    EXPECT_FALSE(group->EnsureHaveWPSet());   // no target: no hideout set
    ASSERT_TRUE(group->SetTargetObject(&target));
    ASSERT_TRUE(group->EnsureHaveWPSet());
    EXPECT_EQ(Wps(*group), (std::vector<int>{near}));
    dsDATA argument, answer;
    dsDataFromObjectRef(argument, a.GetSslObj());
    ASSERT_TRUE(group->GetScriptObject().CallFuncByName(dsSTRID("Probe"), &argument, 1, &answer).IsOk());
    // True means that the chaser gave no set, as the script would have answered false, and that
    // the plane filter passed. The target holds no hideout, so that filter changes nothing.
    EXPECT_TRUE(answer.AsBool());
    // The chaser's offer emptied the set.
    EXPECT_FALSE(group->HaveWPSet());
}

}   // namespace

namespace {

TEST_F(AiGroups, AJoinWhoseGroupBehaviourTheStackRefusesLeavesTheGroupAgain)
{
    // The null stack (a unit of a class without behaviours) starts nothing.
    aiUNIT& a = Unit("a");
    // The stack is replaced after the unit was set up, so everything but the start of the group
    // behaviour works as usual.
    a.GetSubsystems().best.Reset(new base_stack(&a));
    EXPECT_FALSE(a.JoinGroup("ATTACK", ""));
    EXPECT_FALSE(a.HaveGroup());
    // The group was created before the behaviour was refused. The unit is taken out again, but the
    // group stays in the list without members.
    const aiGROUP* made = Groups().FindGroupByName("Auto_ATTACK_0");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->HaveMembers());
}

}   // namespace
