// The scripted fight behaviour: the start and background checks against the
// unit's group, the decision step with its marks and hooks, KeepPos's choice
// between the flank and the stand-and-shoot wait, and the factory row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_hlb.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_wp_coordinator.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// Tests the scripted fight by calling its steps directly and reading what it asked of a stack that
// records pushes without running them. The first fixture has a unit outside any group, enough for
// the start checks, the marks and KeepPos; the second adds a nav system, a scripted group and real
// waypoint reservations for the walks. A script's answers are played by the stack's answers table,
// and the order of hooks is read from its calls list.
struct PUSH {
    std::string name;
    int32_t kind = -1;
    int32_t background = 0;
    // What a walk or a wait was pushed with (-1 for other kinds).
    int32_t pathCount = -1;
    std::string type;
    float waitTime = -1.0f;
};

// A stack that logs the pushes and answers them with `accept`.
class PUSH_STACK : public HOOK_STACK {
public:
    using HOOK_STACK::HOOK_STACK;
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        // The values are copied out because params is only a reference to an object of the
        // caller's, which need not live longer than this call.
        PUSH push;
        push.name = name ? name : "";
        push.kind = params.kind;
        // The mark is the opposite of major: a push with major false is logged as background 1.
        push.background = major ? 0 : 1;
        // The casts sort the push by its real parameter class, so a kind that is neither a walk
        // nor a wait keeps the -1 defaults.
        if (const auto* walk = dynamic_cast<const bhvPATH_PARAMS*>(&params)) {
            push.pathCount = walk->path.Count();
            push.type = walk->type.GetStr();
        }
        if (const auto* wait = dynamic_cast<const bhvWAIT_PARAMS*>(&params))
            push.waitTime = wait->order.time;
        pushes.push_back(push);
        return accept;
    }
    std::vector<PUSH> pushes;
    bool accept = true;
};

// The unit here never joins a group. A test that needs a fight to pass its start checks belongs in
// AiBhvHlbGroup.
class AiBhvHlb : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<COVER_UNIT>();
        m_stack = std::make_unique<PUSH_STACK>(m_unit.get());
        m_hlb = std::make_unique<bhvHLB>(m_unit.get());
        m_hlb->kind = bhvHLB_KIND;   // the stack's factory sets it
        m_hlb->SetStack(m_stack.get());
        m_hlb->ApplyParams(m_hlb->GetDefaultParams());
    }
    void TearDown() override
    {
        // The fight goes first because it holds raw pointers to both the stack and the unit.
        m_hlb.reset();
        m_stack.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }

    std::unique_ptr<COVER_UNIT> m_unit;
    std::unique_ptr<PUSH_STACK> m_stack;
    std::unique_ptr<bhvHLB> m_hlb;
};

TEST_F(AiBhvHlb, AUnitWithoutAGroupFailsAtTheStartAndInTheBackground)
{
    m_hlb->OnStart();
    EXPECT_EQ(m_hlb->Result(), bhvRESULT_FAILURE);
    EXPECT_TRUE(m_stack->calls.empty());   // no "Init" for a refused unit

    // A second fight is used because the first already carries a failure, which would hide whether
    // the background check fails by itself.
    bhvHLB background(m_unit.get());
    background.SetStack(m_stack.get());
    background.UpdateBackground();
    EXPECT_EQ(background.Result(), bhvRESULT_FAILURE);
}

TEST_F(AiBhvHlb, WithoutASubBhvEndHookEveryReturnToTheTopKeepsThePosition)
{
    // The stack has no answer for the hook, so the fight falls back on its own choice, a
    // background wait of zero seconds.
    m_hlb->OnTop();
    ASSERT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_EQ(m_stack->pushes[0].name, "$AUTO_SNS");
    EXPECT_EQ(m_stack->pushes[0].kind, bhvSNS_KIND);
    EXPECT_EQ(m_stack->pushes[0].background, 1);
    EXPECT_EQ(m_stack->pushes[0].waitTime, 0.0f);   // KeepPos(false, 0)
    EXPECT_EQ(m_stack->calls, (std::vector<std::string>{"On_HLB_SubBhvEnd"}));

    // The open flank gate: the aim word's bit and a flank distance.
    m_unit->GetState().aimWord |= aiAIM_FLANK_GATE;
    m_unit->GetState().distFlank = 5.0f;
    m_hlb->OnTop();
    ASSERT_EQ(m_stack->pushes.size(), 2u);
    EXPECT_EQ(m_stack->pushes[1].name, "$FLANK");
    EXPECT_EQ(m_stack->pushes[1].kind, bhvFLANK_KIND);

    // A script that handles the hook chooses for itself.
    m_stack->answers["On_HLB_SubBhvEnd"] = true;
    m_hlb->OnTop();
    // The count stays at two: an answered hook stops the fallback, though the flank gate is still
    // open.
    EXPECT_EQ(m_stack->pushes.size(), 2u);
}

TEST_F(AiBhvHlb, TheGiveUpMarksCallTheirHooksOnceAndSetTheForceMoveMark)
{
    // The hook is answered so that OnTop pushes no wait, and only the marks decide what happens.
    m_stack->answers["On_HLB_SubBhvEnd"] = true;
    m_hlb->flags |= bhvHLB_MARK_A | bhvHLB_MARK_B;
    m_hlb->OnTop();
    EXPECT_EQ(m_stack->calls,
              (std::vector<std::string>{"On_HLB_AfraidOfReticle", "On_HLB_WantForceMove", "On_HLB_SubBhvEnd"}));
    // The marks are used up by the step that reads them, otherwise the hooks would be called again
    // at the next return to the top.
    EXPECT_EQ(m_hlb->flags & (bhvHLB_MARK_A | bhvHLB_MARK_B), 0u);
    EXPECT_TRUE(m_hlb->ForceMoveMark());

    m_stack->calls.clear();
    // Mark A alone brings both hooks, just as the two marks together did, so the force-move hook
    // is not tied to mark B.
    m_hlb->flags |= bhvHLB_MARK_A;
    m_hlb->OnTop();
    EXPECT_EQ(m_stack->calls,
              (std::vector<std::string>{"On_HLB_AfraidOfReticle", "On_HLB_WantForceMove", "On_HLB_SubBhvEnd"}));

    // A finished behaviour decides nothing.
    m_stack->calls.clear();
    m_hlb->Finish();
    m_hlb->OnTop();
    EXPECT_TRUE(m_stack->calls.empty());
}

TEST_F(AiBhvHlb, KeepPosPushesTheWaitWithItsTimeAndAnswersTheStack)
{
    // LastPushName and LastPushTime are the fight's own record of the push; the stack's log then
    // shows that the same time reached the wait.
    EXPECT_TRUE(m_hlb->KeepPos(false, 3.5f));
    EXPECT_STREQ(m_hlb->LastPushName(), "$AUTO_SNS");
    EXPECT_NEAR(m_hlb->LastPushTime(), 3.5f, 1e-6f);
    ASSERT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_NEAR(m_stack->pushes[0].waitTime, 3.5f, 1e-6f);   // the wait itself holds it
    // From here the stack refuses pushes, and KeepPos must hand that answer back to its caller
    // instead of reporting success.
    m_stack->accept = false;
    EXPECT_FALSE(m_hlb->KeepPos(true, 1.0f));
    // Keeping the position is no walk, so neither the moving state nor a waypoint is set by it.
    EXPECT_FALSE(m_hlb->Moving());
    EXPECT_EQ(m_hlb->SelectedWaypoint(), -1);
}

TEST_F(AiBhvHlb, TheFactoryMakesTheClassForKind24)
{
    // The unique_ptr takes over what the factory returns, and it is destroyed before the fixture's
    // unit.
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvHLB_KIND, m_unit.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->Tag(), "HLB");
    EXPECT_STREQ(made->DescTypeName(), "d_hlb");
    EXPECT_STREQ(bhvBuiltInClassName(bhvHLB_KIND), "bhvHLB");
}

// A unit whose "OnBattleChanged" tries to switch back while it runs.
class BATTLE_UNIT : public COVER_UNIT {
public:
    // Reads the first argument without looking at the count, so it fits only events that carry at
    // least one. The lock is noted before the call to aiForcePeace, which is the nested switch the
    // lock has to stop.
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        (void)count;
        events.push_back(std::string(name) + (arguments[0].AsBool() ? " true" : " false"));
        lockedDuringEvent = (GetState().flags & aiFLAG2_BATTLE_LOCK) != 0;
        aiForcePeace(*this);
    }
    std::vector<std::string> events;
    bool lockedDuringEvent = false;
};

TEST_F(AiBhvHlb, TheSwitchesFireOnlyOnAChangeAndHonourTheLock)
{
    BATTLE_UNIT unit;
    aiSTATE& state = unit.GetState();
    aiForceWar(unit);
    EXPECT_EQ(unit.events, (std::vector<std::string>{"OnBattleChanged true"}));
    EXPECT_TRUE(unit.lockedDuringEvent);
    // The switch back inside the event changed nothing.
    EXPECT_EQ(state.flags & (aiFLAG2_BATTLE_ON | aiFLAG2_BATTLE_OFF | aiFLAG2_BATTLE_LOCK), aiFLAG2_BATTLE_ON);
    EXPECT_NE(state.switchFlags & aiSWITCH_IN_BATTLE, 0u);
    aiForceWar(unit);   // already in battle: no event
    EXPECT_EQ(unit.events.size(), 1u);

    // The lock is now set by hand, outside an event. It stops aiForcePeace, but aiAutoBattle still
    // clears both forced flags; the in-battle switch stays as it was.
    state.flags |= aiFLAG2_BATTLE_LOCK;
    aiForcePeace(unit);
    EXPECT_EQ(state.flags & aiFLAG2_BATTLE_ON, aiFLAG2_BATTLE_ON);
    aiAutoBattle(unit);
    EXPECT_EQ(state.flags & (aiFLAG2_BATTLE_ON | aiFLAG2_BATTLE_OFF), 0u);
    EXPECT_NE(state.switchFlags & aiSWITCH_IN_BATTLE, 0u);
}

// A group class whose waypoint set is its whole system.
const char kHlbGroupClass[] = "grp_hlb_test {\n"
                              "#ssl_begin\n"
                              "func IsAcceptMember(ai : object) : bool\n"
                              "  return true\n"
                              "end\n"
                              "func RebuildWPSet() : bool\n"
                              "  return GetWPSetFromNavSys()\n"
                              "end\n"
                              "func PrepareAIWPSet(ai : object, flag : bool, value : float) : bool\n"
                              "  return HaveWPSet()\n"
                              "end\n"
                              "#ssl_end\n"
                              "}\n";

// A fight whose side-step rays hit what `blocked` says, by side sign.
class EVADE_HLB : public bhvHLB {
public:
    using bhvHLB::bhvHLB;
    bool blockedMinus = false;
    bool blockedPlus = false;

protected:
    // Only the sign of the x step counts: from 0 to -2 asks blockedMinus, from 0 to 2 asks
    // blockedPlus. A step without any x part counts as plus.
    bool EvadeBlocked(const m3dV& from, const m3dV& to) const override
    {
        return (to.x - from.x) < 0.0f ? blockedMinus : blockedPlus;
    }
};

// A unit whose enemy the test names.
class ENEMY_UNIT : public COVER_UNIT {
public:
    // The answer is null until a test sets the field, so "no enemy" is the default case.
    iaIACTOR* GetEnemy() const override { return enemy; }
    iaIACTOR* enemy = nullptr;
};

// A player entry that stands still at the given point.
class PLAYER_AT : public aiPLAYER_ENTRY {
public:
    explicit PLAYER_AT(const m3dV& at) : m_at(at) {}
    m3dV GetPosition() const override { return m_at; }

private:
    m3dV m_at;
};

// The fight of group members in a nav system of four waypoints in a row
// (wp0 .. wp3, one apart along x).
class AiBhvHlbGroup : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        // The plain pointer is taken before the move, because the unique_ptr is empty once the
        // system owns the manager.
        navMANAGER* nav = manager.get();
        nav->Reset();
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        navSYSTEM* main = nav->AddSystem("main");
        const char* names[] = {"wp0", "wp1", "wp2", "wp3"};
        for (int i = 0; i < 4; ++i) {
            navNODE node{dsSTRING(names[i])};
            node.SetMatrixAtCenter({float(i), 0.0f, 0.0f});
            node.flags = navNODE_ACTIVE;
            // The manager hands out the ids, so the tests compare against m_wp and not against 0
            // to 3.
            m_wp[i] = nav->AddWaypoint(node);
            main->AddNode(uint16_t(m_wp[i]));
        }
        // The loop stops one short of the last name, giving three links: wp0 to wp1, wp1 to wp2
        // and wp2 to wp3.
        for (int i = 0; i + 1 < 4; ++i)
            m_system->NavLink("main", names[i], names[i + 1], "");
        const psSECTION record = psLOADER::Get()->ParseText(dsSTRING(kHlbGroupClass), "root", "", "mem");
        // The group class must be registered before CreateGroup below can find it by its name,
        // ATTACK.
        ASSERT_TRUE(m_system->GetGroups().RegisterGroupClassFrom(record, "grp_hlb_test", dsSTRID("ATTACK"), "mem"));
        m_unit = MakeUnit("fighter");
        m_stack = std::make_unique<PUSH_STACK>(m_unit.get());
        dsSTRING error;
        ASSERT_TRUE(m_system->GetGroups().CreateGroup(m_unit.get(), dsSTRID("ATTACK"), dsSTRING(""), true, error))
            << error.CStr();
        m_hlb = std::make_unique<EVADE_HLB>(m_unit.get());
        m_hlb->kind = bhvHLB_KIND;
        // A fixed id, set by hand because this fight is not made by a stack.
        m_hlb->id = 77;
        m_hlb->SetStack(m_stack.get());
        m_hlb->ApplyParams(m_hlb->GetDefaultParams());
    }
    // The fight ends while its group, unit and system still exist, since finishing gives its
    // waypoint back to the group. The groups go before the unit that is their member, and the
    // system is deleted last.
    void TearDown() override
    {
        m_hlb.reset();
        m_system->GetGroups().DestroyAllGroups();
        // A test registers the address of a local player, which is gone by now, so the entry must
        // not stay in the list.
        m_system->GetPlayerEntries().Clear();
        m_stack.reset();
        m_unit.reset();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    // The unit starts at the origin, which is also where wp0 lies, and knows the nav system by
    // name. It is entered among the targets but joins no group; SetUp does that for the fighter
    // alone.
    std::unique_ptr<ENEMY_UNIT> MakeUnit(const char* name)
    {
        auto unit = std::make_unique<ENEMY_UNIT>();
        unit->InitSubsystems();
        unit->SetName(dsSTRING(name));
        unit->SetPosition({0.0f, 0.0f, 0.0f});
        unit->SetNavSys("main");
        m_system->GetTargets().Acquire(unit.get());
        return unit;
    }
    aiGRP_MANAGER& Groups() { return m_system->GetGroups(); }

    aiSYSTEM* m_system = nullptr;
    int32_t m_wp[4] = {};
    std::unique_ptr<ENEMY_UNIT> m_unit;
    std::unique_ptr<PUSH_STACK> m_stack;
    std::unique_ptr<EVADE_HLB> m_hlb;
};

TEST_F(AiBhvHlbGroup, ASelectedWaypointIsWalkedOnceAndHeldUntilTheFightEnds)
{
    // The choice by itself starts no walk. It makes a reservation, which must show up both in the
    // group manager and in the coordinator.
    ASSERT_TRUE(m_hlb->SelectWP(false, 100.0f, 1.0f));
    const int16_t wp = m_hlb->SelectedWaypoint();
    ASSERT_GE(wp, 0);
    EXPECT_EQ(Groups().GetReservedWP(m_unit.get()), wp);
    EXPECT_TRUE(aiWP_COORDINATOR::GroupOf(*m_unit).IsTaken(wp));
    EXPECT_FALSE(m_hlb->GetSelectedWPName().IsEmpty());
    EXPECT_FALSE(m_hlb->Moving());

    EXPECT_TRUE(m_hlb->MoveToPoint("RUN"));
    EXPECT_FALSE(m_hlb->MoveToPoint("RUN"));   // moving: one walk
    ASSERT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_EQ(m_stack->pushes[0].kind, bhvPATH_KIND);
    EXPECT_EQ(m_stack->pushes[0].background, 1);
    // The walk carries the chosen path and the speed as its move's type.
    EXPECT_EQ(m_stack->pushes[0].pathCount, m_hlb->Path().Count());
    EXPECT_GT(m_stack->pushes[0].pathCount, 0);
    EXPECT_EQ(m_stack->pushes[0].type, "RUN");
    EXPECT_STREQ(m_hlb->LastPush().speed.CStr(), "RUN");
    EXPECT_TRUE(m_hlb->Moving());

    // The walk's failure clears the choice; a new one may walk again.
    m_hlb->OnLinkedFailed(5, bhvPATH_KIND);
    // This refusal has another cause than the one above: the path is gone, so there is nothing to
    // walk.
    EXPECT_FALSE(m_hlb->MoveToPoint("AUTO"));
    EXPECT_TRUE(m_hlb->Path().IsEmpty());

    m_hlb->Finish();
    // -1 means that the unit holds no reservation, which leaves the waypoint free for others.
    EXPECT_EQ(Groups().GetReservedWP(m_unit.get()), -1);
}

TEST_F(AiBhvHlbGroup, SelectingWithoutAGroupFailsTheFight)
{
    // The group is left after the fight was set up, so SelectWP itself has to notice it; it fails
    // the whole fight and not only the choice.
    Groups().GetUnitGroup(m_unit.get())->RemoveMember(m_unit.get());
    EXPECT_FALSE(m_hlb->SelectWP(false, 100.0f, 0.0f));
    EXPECT_EQ(m_hlb->Result(), bhvRESULT_FAILURE);
    EXPECT_TRUE(m_stack->pushes.empty());
}

TEST_F(AiBhvHlbGroup, AStraightEnemyPathKeepsAsideAtItsEndAndTheSystemPathNeedsAnEnemy)
{
    // Straight to the enemy: two named points, the keep-aside on the last.
    m_unit->GetState().enemy.origin = {3.0f, 0.0f, 0.0f};
    EXPECT_TRUE(m_hlb->MoveToEnemy("WALK", false, 1.5f));
    ASSERT_EQ(m_hlb->Path().Count(), 2);
    EXPECT_STREQ(m_hlb->Path().At(0).node.GetName().CStr(), "path_to_enemy_from");
    EXPECT_STREQ(m_hlb->Path().At(1).node.GetName().CStr(), "path_to_enemy_to");
    // The path's last entry carries the value 1.5 that was passed in.
    EXPECT_NEAR(m_hlb->Path().ValueAt(1), 1.5f, 1e-6f);
    EXPECT_TRUE(m_hlb->DynamicTarget());
    EXPECT_EQ(m_stack->pushes.size(), 1u);

    // Through the system without an enemy: nothing.
    m_hlb->CancelPath();
    EXPECT_FALSE(m_hlb->MoveToEnemy("WALK", true, -1.0f));
    EXPECT_EQ(m_stack->pushes.size(), 1u);
}

TEST_F(AiBhvHlbGroup, ASideStepTakesTheFreeSideAndBothBlockedKeepThePath)
{
    m_unit->GetState().side = {1.0f, 0.0f, 0.0f};
    m_unit->GetState().enemy.aimOffset = {1.0f, 0.0f, 0.0f};   // the step goes to -x
    // The preferred side is closed, so the step of 2 from x = 0 turns round and ends at x = 2, as
    // checked below.
    m_hlb->blockedMinus = true;
    ASSERT_TRUE(m_hlb->StartEvade(2.0f, "RUN"));
    ASSERT_EQ(m_hlb->Path().Count(), 2);
    EXPECT_STREQ(m_hlb->Path().At(1).node.GetName().CStr(), "evade_end");
    m3dV end{0.0f, 0.0f, 0.0f};
    m_hlb->Path().GetCenterAt(1, end);
    EXPECT_NEAR(end.x, 2.0f, 1e-4f);
    // A side step leads to a free point, so no waypoint is chosen for it.
    EXPECT_EQ(m_hlb->SelectedWaypoint(), -1);

    // With both sides closed StartEvade must fail before it touches the path, and nothing new is
    // pushed.
    m_hlb->blockedPlus = true;
    EXPECT_FALSE(m_hlb->StartEvade(2.0f, "RUN"));
    ASSERT_EQ(m_hlb->Path().Count(), 2);   // the old path stays
    EXPECT_STREQ(m_hlb->Path().At(0).node.GetName().CStr(), "evade_start");
    EXPECT_EQ(m_stack->pushes.size(), 1u);
}

TEST_F(AiBhvHlbGroup, APlayerPathUnderTheForceMoveMarkCannotBeCancelled)
{
    // The player list is still empty here, so the same call that succeeds below has nobody to walk
    // to.
    EXPECT_FALSE(m_hlb->MoveToPlayer("AUTO", false, -1.0f));   // no player
    PLAYER_AT player({2.0f, 0.0f, 0.0f});
    m_system->GetPlayerEntries().Push(&player);
    // The hook counts as handled, so OnTop leaves only the force-move mark behind and pushes no
    // wait.
    m_stack->answers["On_HLB_SubBhvEnd"] = true;
    m_hlb->flags |= bhvHLB_MARK_B;
    m_hlb->OnTop();
    ASSERT_TRUE(m_hlb->ForceMoveMark());
    ASSERT_TRUE(m_hlb->MoveToPlayer("AUTO", false, -1.0f));
    // The mark is spent on this path: it is cleared from the fight, and the path itself now
    // resists being cancelled.
    EXPECT_FALSE(m_hlb->ForceMoveMark());
    EXPECT_TRUE(m_hlb->PathHasHideout());
    EXPECT_STREQ(m_hlb->Path().At(1).node.GetName().CStr(), "path_to_player_to");
    // Neither CancelPath nor ForceNewPhase may drop the forced walk, so the fight still moves and
    // keeps its two points.
    m_hlb->CancelPath();
    EXPECT_TRUE(m_hlb->Moving());
    EXPECT_EQ(m_hlb->Path().Count(), 2);
    m_hlb->ForceNewPhase();
    EXPECT_TRUE(m_hlb->Moving());
}

TEST_F(AiBhvHlbGroup, PathsThroughTheSystemLeadToTheEnemyAndOnToTheChosenWaypoint)
{
    std::unique_ptr<ENEMY_UNIT> enemy = MakeUnit("enemy");
    enemy->SetPosition({3.0f, 0.0f, 0.0f});
    // The actor and the remembered position are both set, since a path through the system needs
    // the actor as well.
    m_unit->enemy = enemy.get();
    m_unit->GetState().enemy.origin = enemy->GetPosition();
    ASSERT_TRUE(m_hlb->MoveToEnemy("AUTO", true, 0.5f));
    ASSERT_GE(m_hlb->Path().Count(), 2);
    EXPECT_NEAR(m_hlb->Path().ValueAt(m_hlb->Path().Count() - 1), 0.5f, 1e-6f);
    EXPECT_TRUE(m_hlb->DynamicTarget());
    // Kept for comparison, because the next path replaces this one.
    const int32_t toEnemy = m_hlb->Path().Count();

    // Through the enemy to the waypoint chosen (the one the unit stands on).
    ASSERT_TRUE(m_hlb->SelectWP(false, 100.0f, 1.0f));
    EXPECT_EQ(m_hlb->SelectedWaypoint(), m_wp[0]);
    ASSERT_TRUE(m_hlb->MoveThroughEnemy("RUN"));
    // The unit stands on the chosen waypoint, so a direct path would be short. Going by way of the
    // enemy and back makes it longer than the path to the enemy alone.
    EXPECT_GT(m_hlb->Path().Count(), toEnemy);
    EXPECT_EQ(m_hlb->Path().LastNodeId(), m_wp[0]);
    // The end is now a fixed waypoint and no longer the enemy, so the target is not dynamic.
    EXPECT_FALSE(m_hlb->DynamicTarget());

    // A reachable enemy can be attacked hand to hand.
    ASSERT_TRUE(m_hlb->StartMelee());
    EXPECT_EQ(m_stack->pushes.back().kind, bhvMELEE_KIND);
    // Three pushes in all: the walk to the enemy, the walk through it and the melee. Choosing the
    // waypoint pushed nothing.
    EXPECT_EQ(m_stack->pushes.size(), 3u);
}

TEST_F(AiBhvHlbGroup, TheCoordinatorKeepsOneReservationTableForEveryGroup)
{
    // This unit never joins a group, so it stands for the refused side of the queries below.
    std::unique_ptr<ENEMY_UNIT> other = MakeUnit("other");
    // The handle is taken once and reused; the answers below change with the claims, so it reads
    // the live table and holds no copy.
    const aiWP_GROUP group = aiWP_COORDINATOR::GroupOf(*m_unit);
    ASSERT_TRUE(group);
    EXPECT_TRUE(aiWP_COORDINATOR::Accepts(*m_unit));
    EXPECT_FALSE(aiWP_COORDINATOR::Accepts(*other));
    EXPECT_FALSE(aiWP_COORDINATOR::GroupOf(*other));
    EXPECT_FALSE(group.IsBusy());
    group.Claim(*m_unit, m_wp[2]);
    EXPECT_TRUE(group.IsTaken(m_wp[2]));
    EXPECT_EQ(aiWP_COORDINATOR::WaypointOf(m_unit.get()), m_wp[2]);
    EXPECT_EQ(aiWP_COORDINATOR::WaypointOf(other.get()), -1);
    EXPECT_STREQ(aiWP_COORDINATOR::WaypointName(m_wp[2]).CStr(), "wp2");
    // The second claim moves the unit's reservation from wp2 to wp3, so wp2 becomes free without a
    // call to release it.
    group.Claim(*m_unit, m_wp[3]);   // one reservation a unit
    EXPECT_FALSE(group.IsTaken(m_wp[2]));
    // A reservation can be given back in two ways, through the group with ClearChoice or for the
    // unit with Release. Both must leave the waypoint free.
    group.ClearChoice(*m_unit);
    EXPECT_FALSE(group.IsTaken(m_wp[3]));
    group.Claim(*m_unit, m_wp[1]);
    aiWP_COORDINATOR::Release(*m_unit);
    EXPECT_FALSE(group.IsTaken(m_wp[1]));
    // -1 is the answer for "no waypoint" and must never count as taken.
    EXPECT_FALSE(group.IsTaken(-1));
}

// A script hands its bool arguments over as bools: "HLB_SetReticleReaction
// (true, ...)" switches the reaction on for the pushes after it, "false"
// off again.
TEST_F(AiBhvHlbGroup, TheScriptFunctionsTakeTheScriptsBools)
{
    // This test needs a stack that really makes and keeps the fight, so it uses HOOK_STACK itself
    // and not the recording one. The fixture's own fight plays no part.
    auto* stack = new HOOK_STACK(m_unit.get());
    m_unit->GetSubsystems().best.Reset(stack);
    bhvHLB_PARAMS params;
    ASSERT_TRUE(stack->PushByParams(params, true, "grp(ATTACK:?)"));
    stack->Settle();   // on top it decides at once: a wait above it
    auto* fight = dynamic_cast<bhvHLB*>(stack->FindByKind(bhvHLB_KIND));
    ASSERT_NE(fight, nullptr);
    ASSERT_TRUE(fight->IsOpen());
    // The script functions name no fight in their arguments; the caller's id tells the stack which
    // one is meant. It is cleared again below, once the scripts have run.
    stack->SetHookCaller(fight->id);
    const sslCLASS_REF cls = sslGetSystem()->CreateClass(sslCLASS_REF());
    // The functions are registered on the class before the script is parsed, since the script's
    // text calls them.
    ASSERT_TRUE(bhvRegisterHlbScriptFunctions(cls));
    ASSERT_TRUE(cls.ParseScript("func ReactOn\n  HLB_SetReticleReaction(true, 1.0, 2.0)\nend\n"
                                "func ReactOff\n  HLB_SetReticleReaction(false)\nend\n",
                                "test")
                    .IsOk());
    const sslOBJ_REF object = sslGetSystem()->CreateObject(cls, "fighter", static_cast<iaIACTOR*>(m_unit.get()));
    ASSERT_FALSE(object.IsNull());
    // The last true shows that switching off is not final, and the false in the middle shows that
    // a value is read and not merely the presence of an argument.
    for (const bool on : {true, false, true}) {
        dsDATA result;
        ASSERT_TRUE(object.CallFuncByName(dsSTRID(on ? "ReactOn" : "ReactOff"), nullptr, 0, &result).IsOk());
        // The reaction is seen only through a later push, so a KeepPos follows each script call.
        ASSERT_TRUE(fight->KeepPos(false, 1.0f));
        EXPECT_EQ(fight->LastPush().reticleEnable, on);
    }
    stack->ClearHookCaller();
    m_unit->GetSubsystems().best.Reset(nullptr);
}

TEST_F(AiBhvHlbGroup, MeleeNeedsAnEnemy)
{
    // The unit's enemy is null by default, and the refusal must come before anything is pushed.
    EXPECT_FALSE(m_hlb->StartMelee());
    EXPECT_TRUE(m_stack->pushes.empty());
}

}   // namespace
