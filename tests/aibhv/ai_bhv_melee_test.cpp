// The melee behaviour: the time limit (0: none), the end of a melee keeping
// its place on a refused blow, the re-plan pace by the enemy's distance, the
// melee point, the optimisation flag, the minigame hand-over (the points a
// unit is admitted to, the usable entry, the enemy tests, the push of the
// smart-object behaviour), the minigame points themselves and the factory
// row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_melee.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// An enemy tracker whose answers are set through public fields, so a test can turn one condition
// at a time.
class MELEE_ENEMY : public aiENEMY_TRK {
public:
    using aiENEMY_TRK::aiENEMY_TRK;
    // Time above zero stands for an enemy in a hideout, zero for one in the open.
    float TimeInCover() const override { return inCover ? 1.0f : 0.0f; }
    bool IsShootable() const override { return shootable; }
    // Only records the time asked for, to be compared with the hold of the minigame.
    void Lock(float time) override { locked = time; }
    bool inCover = false;
    bool shootable = true;
    float locked = 0.0f;
};

// Admission goes by the point's name alone: of "closed", "left" and "right" two are admitted, for
// whichever user.
class MELEE_HOST : public smtMINIGAME_HOST {
public:
    bool AdmitsUser(const smtUSE_POINT& point, const iaIACTOR* user) const override
    {
        (void)user;
        return point.name != dsSTRID("closed");
    }
};

class MELEE_CONTACT_WEAPON : public cover_test::TEST_WEAPON {
public:
    bool InMeleeContact() const override { return contact; }
    bool contact = false;
};

// The smart-object behaviour as the stack makes it for kind 25: it keeps
// the request it was given.
class MINIGAME_USE : public bhvSIMPLE {
public:
    using bhvSIMPLE::bhvSIMPLE;
    // The base takes the request first. The pointer cast gives null for parameters of another
    // type, and the entry then stays empty.
    void ApplyParams(const bhvPARAMS& params) override
    {
        bhvSIMPLE::ApplyParams(params);
        if (const auto* use = dynamic_cast<const bhvSMART_PARAMS*>(&params))
            entry = use->entry.name.GetStr();
    }
    std::string entry;
};

// Makes a new object for the smart-object kind and answers null for the others.
bhvBASE* MakeMinigameUse(int32_t kind, aiUNIT* unit)
{
    return kind == bhvSMART_KIND ? new MINIGAME_USE(unit) : nullptr;
}

// A point with a name only; position and place keep their defaults unless the test sets them.
smtUSE_POINT MeleePoint(const char* name)
{
    smtUSE_POINT point;
    point.name = dsSTRID(name);
    return point;
}

// The behaviours under test are driven by hand and are not entries of m_stack, which serves to
// receive their hook calls.
class AiBhvMelee : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<COVER_UNIT>();
        m_unit->SetUp();
        m_enemy = new MELEE_ENEMY(m_unit.get());
        // The unit's slot is given the enemy; the fixture keeps a plain pointer to switch its
        // fields and never deletes it.
        m_unit->GetSubsystems().enemy.Reset(m_enemy);
        m_stack = std::make_unique<HOOK_STACK>(m_unit.get());
        // Make uses both the unit and the stack, so it comes last.
        m_melee = Make(bhvMELEE_NO_LIMIT);
    }
    void TearDown() override
    {
        m_melee.reset();
        m_stack.reset();
        // One test puts a stack of its own into this slot. It was built on the unit, so it is let
        // go while the unit is still whole.
        m_unit->GetSubsystems().best.Reset(nullptr);
        m_unit.reset();
        IaActorTest::TearDown();
    }
    // Sets the kind and the stack before the parameters are applied, so a behaviour comes back
    // ready for Update. Tests that need some state at the start must set it before this call.
    std::unique_ptr<bhvMELEE> Make(float timeLimit)
    {
        auto melee = std::make_unique<bhvMELEE>(m_unit.get());
        melee->kind = bhvMELEE_KIND;
        melee->SetStack(m_stack.get());
        auto& params = static_cast<bhvMELEE_PARAMS&>(melee->GetDefaultParams());
        params.timeLimit = timeLimit;
        melee->ApplyParams(params);
        return melee;
    }
    // The enemy straight ahead at the distance, the unit at the origin.
    void EnemyAt(float distance)
    {
        // Writes only the unit's own picture of the enemy, not the tracker. Position, reference
        // point and offset agree because the unit is taken to be at the origin; a later
        // SetPosition does not change what was written here.
        aiENEMY_GEOMETRY& enemy = m_unit->GetState().enemy;
        enemy.origin = {0.0f, 0.0f, distance};
        enemy.refPoint = enemy.origin;
        enemy.offset = enemy.origin;
        enemy.distance = distance;
    }
    // The time passes last, so a timer set in Update has already lost one dt when the frame is
    // over.
    void Frame(bhvMELEE& melee, float dt)
    {
        melee.Update();
        melee.UpdateLate();
        melee.Tick(dt);
    }
    // Counts the stand events since the body's list was last cleared; the pace test uses them as
    // the number of plans made at the point.
    int Stands() const
    {
        const auto& events = m_unit->body->events;
        return int(std::count(events.begin(), events.end(), std::string("move__stand")));
    }
    // A host with the named points, recorded by the melee.
    dsSHARED_PTR<smtMINIGAME_HOST> Host(std::initializer_list<const char*> names)
    {
        dsSHARED_PTR<smtMINIGAME_HOST> host(new MELEE_HOST());
        // The order of the names gives the entry numbers, from 0.
        for (const char* name : names)
            host->Minigame().Add(MeleePoint(name));
        return host;
    }

    std::unique_ptr<COVER_UNIT> m_unit;
    MELEE_ENEMY* m_enemy = nullptr;
    std::unique_ptr<HOOK_STACK> m_stack;
    std::unique_ptr<bhvMELEE> m_melee;
};

TEST_F(AiBhvMelee, ABlockTimeOfZeroEndsOnlyOnANoticeWhileAGivenOneRunsOut)
{
    EXPECT_FALSE(m_melee->HasTimeLimit());
    // 600 frames of 0.1 s are 60 s, and without a limit the behaviour is still open.
    for (int i = 0; i < 600; ++i)
        Frame(*m_melee, 0.1f);
    EXPECT_TRUE(m_melee->IsOpen());
    m_melee->NoticeStuck();
    EXPECT_FALSE(m_melee->IsOpen());
    EXPECT_NE(std::find(m_stack->calls.begin(), m_stack->calls.end(), "On_MEL_Stuck"), m_stack->calls.end());

    auto limited = Make(2.0f);
    EXPECT_TRUE(limited->HasTimeLimit());
    // 19 frames make 1.9 s, just under the limit of 2.0; the 3 after them make 2.2 s, which leaves
    // room for the rounding of 0.1f.
    for (int i = 0; i < 19; ++i)
        Frame(*limited, 0.1f);
    EXPECT_TRUE(limited->IsOpen());
    for (int i = 0; i < 3; ++i)
        Frame(*limited, 0.1f);
    EXPECT_FALSE(limited->IsOpen());
    // Running out of time is an ordinary end, not a failure.
    EXPECT_NE(limited->Result(), bhvRESULT_FAILURE);

    auto queried = Make(bhvMELEE_NO_LIMIT);
    // The query answers false and also closes the behaviour, although it has no time limit.
    EXPECT_FALSE(queried->AnyQuery());
    EXPECT_FALSE(queried->IsOpen());
}

// Each row but the first lacks one of the three conditions, so the table shows that the step ends
// only when all of them hold.
TEST_F(AiBhvMelee, KeepingItsPlaceARefusedBlowEndsTheStepUnderTheCombatBit)
{
    const struct CASE {
        bool keepPos;
        bool refused;
        bool combatBit;
        bool ends;
    } cases[] = {
        {true, true, true, true}, {true, true, false, false}, {true, false, true, false}, {false, true, true, false}};
    for (const CASE& c : cases) {
        auto melee = Make(bhvMELEE_NO_LIMIT);
        aiSTATE& state = m_unit->GetState();
        state.hideoutWord = aiHO_SIDE_OUT;   // the gate of request bit 0x20000 opens
        // The assignment clears the other combat bits too, so the melee bit checked below must
        // have been set by this Update.
        state.combatWord = c.combatBit ? aiCOMBAT_MELEE_END : 0u;
        m_unit->weapon->takes = !c.refused;
        if (c.keepPos)
            melee->KeepPos();
        melee->Update();
        EXPECT_EQ(!melee->IsOpen(), c.ends) << c.keepPos << c.refused << c.combatBit;
        EXPECT_TRUE(state.aimWord & aiAIMWORD_IN_MELEE);
        EXPECT_TRUE(state.combatWord & aiCOMBAT_MELEE);
        EXPECT_EQ((state.aimWord & aiAIMWORD_MELEE_MOVING) != 0, !c.keepPos);
        // The cases share one unit state; bits left over from this one would let the next pass
        // without setting them.
        state.aimWord = 0;
    }
}

TEST_F(AiBhvMelee, NearTheEnemyThePointIsReplannedEveryHalfSecondFartherEveryFrame)
{
    // Near: the unit stands at its melee point 2.0 from the enemy.
    EnemyAt(2.0f);
    // Standing at the point already, the unit has no walk to make and each plan shows as a stand
    // event.
    m_unit->SetPosition(m_melee->MeleePoint());
    for (int i = 0; i < 10; ++i)   // 1 s
        Frame(*m_melee, 0.1f);
    // A plan in the first frame and another about five frames later make 2; a third is allowed
    // for.
    EXPECT_GE(Stands(), 2);
    EXPECT_LE(Stands(), 3);

    // Far: 5.0 away, again at the point.
    m_unit->body->events.clear();
    // A new behaviour starts with its own timer, so nothing is left over from the near case.
    auto far = Make(bhvMELEE_NO_LIMIT);
    EnemyAt(5.0f);
    m_unit->SetPosition(far->MeleePoint());
    for (int i = 0; i < 10; ++i)
        Frame(*far, 0.1f);
    EXPECT_EQ(Stands(), 10);
    EXPECT_LT(far->ReplanTimer(), 1e-6f);

    // In contact the point is held as well, whatever the distance.
    auto* weapon = new MELEE_CONTACT_WEAPON();
    weapon->contact = true;
    m_unit->body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(weapon));
    auto touching = Make(bhvMELEE_NO_LIMIT);
    EnemyAt(1.0f);
    // Off to the side, well away from the melee point, so that only the contact can explain why
    // the unit does not walk.
    m_unit->SetPosition({5.0f, 0.0f, 0.0f});
    Frame(*touching, 0.1f);
    // Half a second less the one frame of 0.1 s leaves about 0.4.
    EXPECT_GT(touching->ReplanTimer(), 0.3f);
    EXPECT_FALSE(touching->moveFlags & bhvMOVE_ACTIVE);
}

// With the enemy at 4.0 the melee point is at z = 2.5, so the unit at z = -3.0 is 5.5 away. It
// stays there for all three behaviours, and only the first is sent walking.
TEST_F(AiBhvMelee, AwayFromItsPointTheUnitIsSentThereUnlessKeepingItsPlace)
{
    EnemyAt(4.0f);
    m_unit->SetPosition({0.0f, 0.0f, -3.0f});
    m_melee->Update();
    EXPECT_TRUE(m_melee->moveFlags & bhvMOVE_ACTIVE);
    // No pause is set while the unit is under way, so the next frame plans again.
    EXPECT_LT(m_melee->ReplanTimer(), 1e-6f);

    auto keeping = Make(bhvMELEE_NO_LIMIT);
    keeping->KeepPos();
    keeping->Update();
    EXPECT_FALSE(keeping->moveFlags & bhvMOVE_ACTIVE);
    EXPECT_TRUE(keeping->moveFlags & bhvMOVE_STANDING);

    // Under combat-word bit 0x200 the unit only approaches in place.
    auto approaching = Make(bhvMELEE_NO_LIMIT);
    m_unit->GetState().combatWord |= aiCOMBAT_MELEE_APPROACH;
    approaching->Update();
    EXPECT_FALSE(approaching->moveFlags & bhvMOVE_ACTIVE);
    EXPECT_TRUE(approaching->moveFlags & bhvMOVE_STANDING);
}

TEST_F(AiBhvMelee, TheAimIsTheAutomaticChoice)
{
    EnemyAt(2.0f);
    // Both words are set ahead of the single Update, which has to find them in place to give the
    // aim event.
    m_unit->GetState().motionFlags |= aiMOTION_AIMING;
    m_unit->GetState().hideoutWord = aiHO_SIDE_OUT;
    m_melee->Update();   // the weapon user took the blow: aiming at the enemy
    const auto& events = m_unit->body->events;
    EXPECT_NE(std::find(events.begin(), events.end(), "aiming__full"), events.end());
}

TEST_F(AiBhvMelee, TheMeleePointIsTheEnemyUpCloseElseOneAndAHalfShortOfIt)
{
    EnemyAt(1.5f);
    EXPECT_NEAR(m_melee->MeleePoint().z, 1.5f, 1e-5f);
    EnemyAt(4.0f);
    // Replaced after EnemyAt, which would overwrite it. The height of 1.0 shows that the point
    // keeps the enemy's height and is shortened on the level only: 4.0 - 1.5 = 2.5.
    m_unit->GetState().enemy.refPoint = {0.0f, 1.0f, 4.0f};
    const m3dV point = m_melee->MeleePoint();
    EXPECT_NEAR(point.y, 1.0f, 1e-5f);
    EXPECT_NEAR(point.z, 2.5f, 1e-5f);
}

TEST_F(AiBhvMelee, TheUnitIsNotOptimisedAwayWhileItFights)
{
    aiSTATE& state = m_unit->GetState();
    // Set before Make, because it is the start of the behaviour that has to clear both flags.
    state.flags |= aiFLAG2_OPTIMIZABLE;
    state.aimWord |= aiAIMWORD_SIMPLE;
    auto melee = Make(bhvMELEE_NO_LIMIT);
    EXPECT_FALSE(state.flags & aiFLAG2_OPTIMIZABLE);
    EXPECT_FALSE(state.aimWord & aiAIMWORD_SIMPLE);
    EXPECT_TRUE((melee->flags & (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT)) == (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT));
    // Raised again by hand, so the check after Finish shows that the end writes the flag and does
    // not merely leave it clear.
    state.flags |= aiFLAG2_OPTIMIZABLE;
    melee->Finish();   // a unit without "abilOptimizable"
    EXPECT_FALSE(state.flags & aiFLAG2_OPTIMIZABLE);
}

TEST_F(AiBhvMelee, BeforeAnyNoticeTheMinigameCannotBeUsed)
{
    // With an enemy present, the refusals below come from the lack of a noticed host and nothing
    // else.
    m_unit->GetState().hideoutWord = aiHO_HAS_ENEMY;
    EXPECT_FALSE(m_melee->UseMinigame(""));
    EXPECT_FALSE(m_melee->CanUseMinigame(true));
    EXPECT_EQ(m_melee->UsableMinigameEntry(), -1);
    m_melee->NotifyMinigame(sslOBJ_REF());   // nothing resolves
    EXPECT_EQ(m_melee->MinigameHost(), nullptr);
}

TEST_F(AiBhvMelee, ANoticeKeepsThePointsThatAdmitTheUnit)
{
    m_melee->NotifyMinigameHost(Host({"closed", "left", "right"}));
    EXPECT_EQ(m_melee->MinigameEntryCount(), 2);
    EXPECT_NE(m_melee->MinigameHost(), nullptr);
    // A new notice replaces the former one: with no point left that admits the unit, the two kept
    // before are dropped and so is the host.
    m_melee->NotifyMinigameHost(Host({"closed"}));
    EXPECT_EQ(m_melee->MinigameEntryCount(), 0);
    EXPECT_EQ(m_melee->MinigameHost(), nullptr);
}

// The argument tells whether an enemy in a hideout is acceptable. It lifts that one test only: an
// enemy that is not shootable is refused with true as well.
TEST_F(AiBhvMelee, TheEnemyTestsOfTheMinigameAndAnEnemyInAHideout)
{
    m_melee->NotifyMinigameHost(Host({"left"}));
    aiSTATE& state = m_unit->GetState();
    EXPECT_FALSE(m_melee->CanUseMinigame(true));   // no enemy: hideout word bit 0x10 clear
    state.hideoutWord = aiHO_HAS_ENEMY;
    EXPECT_TRUE(m_melee->CanUseMinigame(false));
    m_enemy->inCover = true;
    EXPECT_FALSE(m_melee->CanUseMinigame(false));
    EXPECT_TRUE(m_melee->CanUseMinigame(true));
    m_enemy->shootable = false;
    EXPECT_FALSE(m_melee->CanUseMinigame(true));
}

TEST_F(AiBhvMelee, TheFirstUsablePointIsSkippedOnceItsObjectIsGoneOrRefused)
{
    auto host = Host({"left", "right"});
    {
        auto* gone = new iaIACTOR();
        // The same name as entry 0, so Add replaces that entry and "right" keeps number 1.
        smtUSE_POINT point = MeleePoint("left");
        // The place is set while the object lives and the object is deleted after, which leaves
        // the point naming something that is gone.
        point.place.Set(gone);
        host->Minigame().Add(point);
        delete gone;
    }
    m_melee->NotifyMinigameHost(host);
    EXPECT_EQ(m_melee->UsableMinigameEntry(), 1);   // no navigation reaches the first
    m_unit->GetState().hideoutWord = aiHO_HAS_ENEMY;
    EXPECT_TRUE(m_melee->CanUseMinigame(true));
    // Refused after the notice and still felt, so the behaviour asks the host each time and does
    // not rely on what it saw at the notice.
    host->Minigame().SetRefused(1, true);
    EXPECT_FALSE(m_melee->CanUseMinigame(true));
    EXPECT_FALSE(m_melee->UseMinigame("grab"));
}

TEST_F(AiBhvMelee, UsingTheMinigamePushesTheSmartObjectBehaviourAndHoldsTheEnemy)
{
    // The factory is global; it is put back to null at the end so that later tests get the usual
    // behaviours.
    bhvSetGameFactory(&MakeMinigameUse);
    auto* stack = new bhvSTACK(m_unit.get());
    // The push goes to the stack in the unit's slot, not to m_stack, which the melee behaviour
    // itself was given.
    m_unit->GetSubsystems().best.Reset(stack);
    m_unit->GetState().hideoutWord = aiHO_HAS_ENEMY;
    m_melee->NotifyMinigameHost(Host({"closed", "right"}));
    ASSERT_TRUE(m_melee->UseMinigame("grab"));
    // The push shows at the top only after the stack has settled.
    stack->Settle();
    auto* top = dynamic_cast<MINIGAME_USE*>(stack->Top());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->kind, bhvSMART_KIND);
    EXPECT_STREQ(top->GetName(), "grab");
    EXPECT_TRUE(top->IsMajor());
    // "closed" does not admit the unit, so the first usable entry is "right".
    EXPECT_EQ(top->entry, "right");
    EXPECT_NEAR(m_enemy->locked, bhvMELEE_MINIGAME_HOLD, 1e-5f);

    ASSERT_TRUE(m_melee->UseMinigame(""));
    stack->Settle();
    // An empty name is replaced by the name for no script.
    EXPECT_STREQ(stack->Top()->GetName(), bhvNO_SCRIPT);
    bhvSetGameFactory(nullptr);
}

TEST_F(AiBhvMelee, MinigamePointsReplaceByEntryAndAnUnknownPointRefuses)
{
    smtMINIGAME_POINTS points;
    EXPECT_EQ(points.Add(MeleePoint("a")), 0);
    EXPECT_EQ(points.Add(MeleePoint("b")), 1);
    // Refused before the point is added again, to show that replacing "a" keeps its refusal.
    points.SetRefused(0, true);
    smtUSE_POINT moved = MeleePoint("a");
    moved.position = {1.0f, 2.0f, 3.0f};
    // Add goes by the name: the known "a" gets its old number 0 and the new position, and the
    // count stays 2.
    EXPECT_EQ(points.Add(moved), 0);
    EXPECT_EQ(points.Count(), 2);
    EXPECT_NEAR(points.Point(0).position.z, 3.0f, 1e-6f);
    EXPECT_TRUE(points.Refuses(MeleePoint("a")));
    EXPECT_FALSE(points.Refuses(MeleePoint("b")));
    // A point that was never added counts as refused, so a caller need not look it up first.
    EXPECT_TRUE(points.Refuses(MeleePoint("c")));
    points.SetRefused(7, true);   // outside: nothing
    dsVECTOR<smtUSE_POINT> out;
    points.GetPoints(out);
    ASSERT_EQ(out.Count(), 2);
    EXPECT_TRUE(out[1].name == dsSTRID("b"));
    // A point that was given no object counts as live, unlike one whose object has been deleted.
    EXPECT_TRUE(out[1].IsLive());
}

TEST_F(AiBhvMelee, KindNineteenMakesTheMeleeBehaviour)
{
    // The cast checks the real class, which the kind number alone would not prove.
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvMELEE_KIND, m_unit.get()));
    ASSERT_NE(dynamic_cast<bhvMELEE*>(made.get()), nullptr);
    EXPECT_STREQ(bhvBuiltInClassName(bhvMELEE_KIND), "bhvMELEE");
    EXPECT_STREQ(made->Tag(), "MEL");
    EXPECT_STREQ(made->DescTypeName(), "d_melee");
    EXPECT_TRUE(made->HookGoalBlocked() == bhvMakeHookId("MEL", "GoalBlocked"));

    // A descriptor of the type word "MELEE" makes it too: no time limit.
    m_stack->SetDescriptorSet(
        psLOADER::Get()->ParseText(dsSTRING("fight {\n type = \"MELEE\"\n}\n"), "root", "", "mem"));
    // The block's name is both the key it is found by and the name the behaviour gets; the
    // unique_ptr takes over the raw pointer.
    std::unique_ptr<bhvBASE> named(m_stack->CreateByName("fight"));
    auto* melee = dynamic_cast<bhvMELEE*>(named.get());
    ASSERT_NE(melee, nullptr);
    EXPECT_TRUE(melee->IsOpen());
    EXPECT_FALSE(melee->HasTimeLimit());
    EXPECT_STREQ(melee->GetName(), "fight");
    aiSYSTEM::CountLiveBehaviours(-1);   // made outside the stack's entries
}

}   // namespace
