// Strike choice: the shared candidate list, the filters, the draw by least
// weight with its favourite, the reasons for no strike, the strikes off
// for every unit and the resting ones; the trajectory polylines and the
// planner's groups.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_strike_choice.h"
#include "engine/ai/ai_strike_locks.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class AiStrikeChoice : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<aiUNIT>();
        m_unit->GetState().motionFlags |= aiMOTION_MOVING;
        m_request.tags.Add(dsSTRID("single"));
    }
    void TearDown() override
    {
        aiSetGravityQuery(nullptr);
        m_unit.reset();
        IaActorTest::TearDown();
    }
    // A strike slot on weapon 0 whose filter is the text.
    aiSTRIKE_DESC& Strike(const char* name, const char* filter = "single")
    {
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        strike->name = dsSTRID(name);
        strike->filter.Parse(filter);
        m_unit->GetWeaponUser().AddSlot(0, strike, &m_weapon);
        m_unit->GetWeaponUser().SetUserEnable(true);
        m_strikes.push_back(strike);
        return *strike;
    }
    dsSTRID Chosen() const
    {
        const int32_t slot = m_unit->GetWeaponUser().GetSelectedSlot();
        return slot < 0 ? dsSTRID() : m_unit->GetWeaponUser().GetSlots()[slot].strike->name;
    }

    iaIACTOR m_weapon;
    std::unique_ptr<aiUNIT> m_unit;
    aiCHOICE_REQUEST m_request;
    std::vector<std::shared_ptr<aiSTRIKE_DESC>> m_strikes;
};

TEST_F(AiStrikeChoice, TheListKeepsTheFirstFiftyAndRemovesInOrder)
{
    aiSTRIKE_CANDIDATES list;
    aiSTRIKE_DESC strike;
    for (int32_t i = 0; i < 51; ++i)
        EXPECT_EQ(list.Add(i, 0, &strike), i < 50);
    EXPECT_EQ(list.Count(), 50);
    EXPECT_EQ(list[49].slot, 49);
    list.Remove(0);
    list.Remove(60);   // past the count: nothing
    EXPECT_EQ(list.Count(), 49);
    EXPECT_EQ(list[0].slot, 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(AiStrikeChoice, NothingLeftKeepsThePreviousStrikeWithTheReasonOnlyWhenNothingWasGathered)
{
    Strike("shot");
    ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(Chosen(), dsSTRID("shot"));

    // Filtered out by the situation: the previous strike stays, no reason.
    aiCHOICE_REQUEST melee;
    melee.tags.Add(dsSTRID("melee"));
    EXPECT_FALSE(aiChooseStrike(*m_unit, melee));
    EXPECT_EQ(Chosen(), dsSTRID("shot"));
    EXPECT_EQ(m_unit->GetState().flags & aiFLAG2_NO_STRIKE_GATHERED, 0u);

    // Nothing gathered (disabled by script): the reason.
    m_unit->GetWeaponUser().SetSlotEnabledByScript(dsSTRID("shot"), false);
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    EXPECT_NE(m_unit->GetState().flags & aiFLAG2_NO_STRIKE_GATHERED, 0u);
    EXPECT_EQ(Chosen(), dsSTRID("shot"));
}

TEST_F(AiStrikeChoice, TheFiltersRemoveByGravityDistanceAngleAndMovement)
{
    struct CASE {
        const char* what;
        void (*set)(aiSTRIKE_DESC&, aiUNIT&, aiCHOICE_REQUEST&);
    };
    const CASE cases[] = {
        {"not in zero gravity",
         [](aiSTRIKE_DESC& s, aiUNIT&, aiCHOICE_REQUEST&) {
             s.isEnabledIn0G = false;
             aiSetGravityQuery([](const iaIACTOR&, aiGRAVITY_STATE& out) {
                 out.zero = true;
                 return true;
             });
         }},
        {"too far",
         [](aiSTRIKE_DESC& s, aiUNIT& u, aiCHOICE_REQUEST& r) {
             s.distMaxUsing = 10.0f;
             r.targetKind = 1;
             u.GetState().enemy.distance = 12.0f;
         }},
        {"outside the right angle",
         [](aiSTRIKE_DESC& s, aiUNIT& u, aiCHOICE_REQUEST& r) {
             s.angleMaxRight = 30.0f;
             r.targetKind = 1;
             u.GetState().enemy.distance = 5.0f;
             u.GetState().enemy.heading = 30.0f;   // strictly inside only
         }},
        {"standing still",
         [](aiSTRIKE_DESC& s, aiUNIT& u, aiCHOICE_REQUEST&) {
             s.isStayOnly = true;   // without Throwing
             u.GetState().motionFlags = 0;
         }},
        {"a side it does not accept",
         [](aiSTRIKE_DESC& s, aiUNIT& u, aiCHOICE_REQUEST&) {
             s.acceptVolumes.Parse("front");
             u.GetState().enemy.side = dsSTRID("back");
         }},
    };
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        aiSTRIKE_DESC& strike = Strike("shot");
        c.set(strike, *m_unit, m_request);
        EXPECT_FALSE(aiChooseStrike(*m_unit, m_request)) << c.what;
    }
    TearDown();
    SetUp();
    Strike("shot").distMaxUsing = 10.0f;
    m_request.targetKind = 1;
    m_unit->GetState().enemy.distance = 12.0f;
    aiChooseStrike(*m_unit, m_request);
    EXPECT_NE(m_unit->GetWeaponUser().GetSlots()[0].enableFlags & aiSLOT_TOO_FAR, 0u);   // beyond 10 + 1
}

// One unit chooses again and again while one thing the filters read
// changes: each change is seen at the next choice, and going back opens the
// strike again (a filter answer kept from an earlier choice never stands
// for a changed situation).
TEST_F(AiStrikeChoice, EachChoiceSeesWhatChangedSinceTheLastOne)
{
    struct CASE {
        const char* what;
        void (*setUp)(aiSTRIKE_DESC&, aiUNIT&, aiCHOICE_REQUEST&);
        void (*change)(aiUNIT&, aiCHOICE_REQUEST&, bool closed);
    };
    const CASE cases[] = {
        {"the situation tags", [](aiSTRIKE_DESC&, aiUNIT&, aiCHOICE_REQUEST&) {},
         [](aiUNIT&, aiCHOICE_REQUEST& r, bool closed) {
             r.tags.Clear();
             r.tags.Add(dsSTRID(closed ? "melee" : "single"));
         }},
        {"the side", [](aiSTRIKE_DESC& s, aiUNIT&, aiCHOICE_REQUEST&) { s.acceptVolumes.Parse("front"); },
         [](aiUNIT& u, aiCHOICE_REQUEST&, bool closed) {
             u.GetState().enemy.side = dsSTRID(closed ? "back" : "front");
         }},
        {"standing still", [](aiSTRIKE_DESC&, aiUNIT&, aiCHOICE_REQUEST&) {},
         [](aiUNIT& u, aiCHOICE_REQUEST&, bool closed) {
             u.GetState().motionFlags = closed ? 0u : uint32_t(aiMOTION_MOVING);
         }},
        {"zero gravity", [](aiSTRIKE_DESC& s, aiUNIT&, aiCHOICE_REQUEST&) { s.isEnabledIn0G = false; },
         [](aiUNIT&, aiCHOICE_REQUEST&, bool closed) {
             aiSetGravityQuery(closed ? +[](const iaIACTOR&, aiGRAVITY_STATE& out) {
                 out.zero = true;
                 return true;
             }
                                      : nullptr);
         }},
        {"the path", [](aiSTRIKE_DESC& s, aiUNIT&, aiCHOICE_REQUEST&) { s.mayUseOnPath = false; },
         [](aiUNIT& u, aiCHOICE_REQUEST&, bool closed) {
             u.GetState().motionFlags = aiMOTION_MOVING | (closed ? uint32_t(aiMOTION_ON_PATH) : 0u);
         }},
        {"the aim angle",
         [](aiSTRIKE_DESC& s, aiUNIT& u, aiCHOICE_REQUEST& r) {
             s.angleMaxRight = 30.0f;
             r.targetKind = 1;
             u.GetState().enemy.distance = 5.0f;
         },
         [](aiUNIT& u, aiCHOICE_REQUEST&, bool closed) { u.GetState().enemy.heading = closed ? 40.0f : 10.0f; }},
    };
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        aiSTRIKE_DESC& strike = Strike("shot");
        c.setUp(strike, *m_unit, m_request);
        for (const bool closed : {false, false, true, true, false}) {
            c.change(*m_unit, m_request, closed);
            EXPECT_EQ(aiChooseStrike(*m_unit, m_request), !closed) << c.what << (closed ? ", closed" : ", open");
        }
    }
    // The gravity marks follow too: set in zero gravity, gone once back.
    const uint32_t& slotFlags = m_unit->GetWeaponUser().GetSlots()[0].enableFlags;
    m_strikes.back()->isEnabledIn0G = false;
    m_unit->GetState().enemy.heading = 0.0f;
    aiSetGravityQuery([](const iaIACTOR&, aiGRAVITY_STATE& out) {
        out.zero = true;
        return true;
    });
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    EXPECT_NE(slotFlags & aiSLOT_NOT_IN_0G, 0u);
    aiSetGravityQuery(nullptr);
    EXPECT_TRUE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(slotFlags & aiSLOT_NOT_IN_0G, 0u);
}

TEST_F(AiStrikeChoice, TheLeastWeightWinsTheFavouriteAgainstACoveredEnemyAndTheEarlierOnATie)
{
    // Unseen and the unit may not move: the favourites weigh 0.
    m_unit->GetState().motionFlags = 0;
    Strike("throwA").isStayOnly = true;
    m_strikes.back()->Throwing = true;
    Strike("throwB").isStayOnly = true;
    m_strikes.back()->Throwing = true;
    m_strikes.back()->isFavouriteWhenEnemyCovered = true;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
        EXPECT_EQ(Chosen(), dsSTRID("throwB"));
    }
    m_strikes[0]->isFavouriteWhenEnemyCovered = true;   // both 0: the earlier
    ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(Chosen(), dsSTRID("throwA"));
    // Seen: weights drawn, both strikes chosen some time.
    m_unit->GetState().enemyFlags |= aiENEMY_IN_SIGHT;
    bool seen[2] = {false, false};
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
        seen[m_unit->GetWeaponUser().GetSelectedSlot()] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(AiStrikeChoice, LinearPathsHaveTwoOrThreePointsAndSplashStopsShort)
{
    struct CASE {
        float length;
        int32_t trajectory;
        int32_t points;
        float lastZ;
    };
    for (const CASE& c : {CASE{3.0f, 0, 2, 3.0f}, CASE{10.0f, 0, 3, 10.0f}, CASE{10.0f, 1, 2, 8.0f}}) {
        aiPATH_LINE line;
        ASSERT_TRUE(aiLinearPath({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, c.length}, c.trajectory, line));
        EXPECT_EQ(line.count, c.points) << c.length;
        EXPECT_NEAR(line.points[0].z, -0.5f, 1e-5f);
        EXPECT_NEAR(line.points[line.count - 1].z, c.lastZ, 1e-5f) << c.length;
    }
    aiPATH_LINE none;
    EXPECT_FALSE(aiLinearPath({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0, none));

    aiPATH_LINE arc;
    ASSERT_TRUE(aiBallisticPath({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 20.0f}, 20.0f, 9.8f, {0.0f, 1.0f, 0.0f}, arc));
    EXPECT_EQ(arc.count, 6);
    EXPECT_NEAR(arc.points[5].z, 15.0f, 1e-3f);   // 75 % of the way
    EXPECT_LT(arc.points[5].y, 0.0f);             // falling
}

TEST_F(AiStrikeChoice, TheLastSeenAimPointsEndTheLineWhereTheyAreInTheWorld)
{
    // The enemy stands at (10, 0, 20) facing -x: its frame is no world's.
    aiENEMY_GEOMETRY& enemy = m_unit->GetState().enemy;
    enemy.origin = {10.0f, 0.0f, 20.0f};
    enemy.forward = {-1.0f, 0.0f, 0.0f};
    enemy.up = {0.0f, 1.0f, 0.0f};
    enemy.sideAxis = m3dV::Cross(enemy.forward, enemy.up);
    const m3dV seen = {12.0f, 1.5f, 18.0f};
    const m3dV seenAim = {11.0f, 1.7f, 21.0f};
    enemy.lastSeen = aiEnemyImageOf(enemy, seen);
    enemy.lastSeenAim = aiEnemyImageOf(enemy, seenAim);
    Strike("last seen").AimPointType = 2;
    Strike("last seen aim").AimPointType = 3;
    for (int32_t slot = 0; slot < 2; ++slot) {
        aiPATH_LINE line;
        ASSERT_TRUE(m_unit->GetPathChecks().BuildLine(slot, line));
        const m3dV& end = line.points[line.count - 1];
        const m3dV& expected = slot == 0 ? seen : seenAim;
        EXPECT_NEAR((end - expected).Length(), 0.0f, 1e-4f) << slot;
    }
}

TEST_F(AiStrikeChoice, GroupsFollowTheFlightAndValidMarksIssueNoQuery)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    Strike("a").needShootPathCheck = true;
    Strike("b").needShootPathCheck = true;
    Strike("splash").Trajectory = 1;
    Strike("quiet").avoidShootingFriends = false;
    m_unit->GetPathChecks().RebuildPathGroups();
    ASSERT_EQ(m_unit->GetPathChecks().CountGroups(), 2);
    EXPECT_EQ(m_unit->GetPathChecks().GetGroup(0).slots.Count(), 2);

    m_unit->GetState().enemyFlags |= aiENEMY_IN_SIGHT;
    m_unit->GetState().enemy.centre = {0.0f, 1.0f, 10.0f};
    for (aiWEAPON_SLOT& slot : m_unit->GetWeaponUser().GetSlots())
        slot.pathValidity = 0.4f;
    m_unit->GetPathChecks().UpdatePathChecks();
    EXPECT_EQ(system.GetQueries().CountPending(), 0);

    m_unit->GetWeaponUser().GetSlots()[1].pathValidity = 0.0f;
    m_unit->GetPathChecks().UpdatePathChecks();
    EXPECT_EQ(system.GetQueries().CountPending(), 1);

    // Checked at once with nothing in the way: clear and valid for both.
    EXPECT_TRUE(m_unit->GetPathChecks().CheckPathNow(0));
    EXPECT_TRUE(m_unit->GetWeaponUser().GetSlots()[1].pathClear);
    EXPECT_GE(m_unit->GetWeaponUser().GetSlots()[1].pathValidity, 0.3f);
    EXPECT_FALSE(m_unit->GetPathChecks().CheckPathNow(3));   // no group
    aiSetSystem(nullptr);
}

TEST_F(AiStrikeChoice, StrikesDisabledForEveryUnitOrStillRestingAreNotGathered)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    aiSTRIKE_LOCKS& locks = system.GetStrikeLocks();
    Strike("shot");
    aiSTRIKE_DESC& grenade = Strike("grenade");
    grenade.typeSparse = aiSPARSE_GLOBAL;
    grenade.globalSparseId = 0;
    const uint32_t& flags = m_unit->GetState().flags;
    aiWEAPON_SLOT& shotSlot = m_unit->GetWeaponUser().GetSlots()[0];

    // Switched off for every unit: nothing gathered until one comes back.
    locks.DisableStrike("shot");
    locks.DisableStrike("grenade");
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    EXPECT_NE(flags & aiFLAG2_NO_STRIKE_GATHERED, 0u);
    EXPECT_NE(shotSlot.enableFlags & aiSLOT_UNAVAILABLE, 0u);
    locks.EnableStrike("grenade");
    ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(Chosen(), dsSTRID("grenade"));
    locks.EnableStrike("shot");

    // The weapon list holds the weapon disabled: none of its strikes.
    m_unit->GetWeaponUser().WeaponAdded(&m_weapon);
    m_unit->GetWeaponUser().WeaponDisabled(&m_weapon);
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    m_unit->GetWeaponUser().WeaponEnabled(&m_weapon);
    EXPECT_TRUE(aiChooseStrike(*m_unit, m_request));

    // Resting: its own sparse time, and another unit's time in the shared
    // table of the global strike. Only a request that checks them waits.
    shotSlot.sparseTime = 1.0f;
    aiUNIT other;
    locks.SetSparse(&other, grenade, 3.0f);
    m_request.flags |= aiCHOICE_REQUEST::CHECK_SPARSE;
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    EXPECT_NE(flags & aiFLAG2_NO_STRIKE_GATHERED, 0u);
    EXPECT_NE(shotSlot.enableFlags & aiSLOT_SPARSED, 0u);   // above 0.2
    m_request.flags &= ~aiCHOICE_REQUEST::CHECK_SPARSE;
    EXPECT_TRUE(aiChooseStrike(*m_unit, m_request));

    // The other unit's time runs out with the system's frames.
    locks.Update(3.5f);
    m_request.flags |= aiCHOICE_REQUEST::CHECK_SPARSE;
    ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(Chosen(), dsSTRID("grenade"));
    aiSetSystem(nullptr);
}

TEST_F(AiStrikeChoice, TheGlobalListAndTablesKeepOneEntryEach)
{
    aiSTRIKE_LOCKS locks;
    locks.DisableStrike("shot");
    locks.DisableStrike("shot");   // already there
    locks.DisableStrike("");       // no name
    EXPECT_EQ(locks.CountDisabled(), 1);
    locks.EnableStrike("kick");   // absent: nothing
    EXPECT_TRUE(locks.IsDisabled("shot"));
    locks.EnableStrike("shot");
    EXPECT_FALSE(locks.IsDisabled("shot"));

    aiSTRIKE_DESC strike;
    aiUNIT a;
    locks.SetSparse(&a, strike, 2.0f);   // no global sparse id: no table
    EXPECT_EQ(locks.CountSparse(), 0);
    EXPECT_FALSE(locks.SparseRuns(strike));
    strike.globalSparseId = 4;
    locks.SetSparse(&a, strike, 2.0f);
    locks.SetSparse(&a, strike, 1.0f);   // the unit's entry replaced
    EXPECT_EQ(locks.CountSparse(), 1);
    EXPECT_FLOAT_EQ(locks.SparseTimeOf(&a, 4), 1.0f);
    {
        aiUNIT b;
        locks.SetSparse(&b, strike, 5.0f);
    }
    // The gone unit's time still rests the strike; a time below 1e-6
    // removes the unit's entry.
    locks.SetSparse(&a, strike, 0.0f);
    EXPECT_EQ(locks.CountSparse(), 1);
    EXPECT_TRUE(locks.SparseRuns(strike));
    locks.Update(4.9f);
    EXPECT_TRUE(locks.SparseRuns(strike));
    locks.Update(0.2f);
    EXPECT_FALSE(locks.SparseRuns(strike));
    EXPECT_EQ(locks.CountSparse(), 0);

    // A unit striking holds the table without a time; its end with no
    // rest lets an earlier time run on, or removes the entry.
    locks.SetSparse(&a, strike, 1.0f);
    locks.StartSparse(&a, strike);
    locks.Update(5.0f);
    EXPECT_TRUE(locks.SparseRuns(strike));
    locks.EndSparse(&a, strike);
    EXPECT_FALSE(locks.SparseRuns(strike));
    EXPECT_EQ(locks.CountSparse(), 0);
    locks.StartSparse(&a, strike);
    locks.SetSparse(&a, strike, 3.0f);   // the rest replaces the hold
    locks.StartSparse(&a, strike);
    locks.EndSparse(&a, strike);
    EXPECT_FLOAT_EQ(locks.SparseTimeOf(&a, 4), 3.0f);
    locks.Update(3.0f);
    EXPECT_EQ(locks.CountSparse(), 0);
    // The hold of a unit gone leaves at the next count-down.
    {
        aiUNIT b;
        locks.StartSparse(&b, strike);
    }
    EXPECT_TRUE(locks.SparseRuns(strike));
    locks.Update(0.1f);
    EXPECT_FALSE(locks.SparseRuns(strike));
    EXPECT_EQ(locks.CountSparse(), 0);
}

TEST_F(AiStrikeChoice, TheUnitsStrikeCommandsReachItsSlots)
{
    Strike("single");
    Strike("burst");
    m_unit->ShootNow("burst");
    EXPECT_EQ(Chosen(), dsSTRID("burst"));
    m_unit->DisableStrike("single");
    m_unit->DisableStrike("burst");
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    m_unit->EnableStrike("single");
    ASSERT_TRUE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(Chosen(), dsSTRID("single"));
    m_unit->LockStrike("single", 2.0f);
    EXPECT_FALSE(aiChooseStrike(*m_unit, m_request));
    EXPECT_EQ(m_unit->GetState().optionFlags & 0x20000u, 0u);   // only while locking
    m_unit->LockStrike("single", -1.0f);
    EXPECT_TRUE(aiChooseStrike(*m_unit, m_request));

    m_unit->DoSuspend(true);   // blocked: the commands do nothing
    m_unit->DisableStrike("single");
    EXPECT_TRUE(aiChooseStrike(*m_unit, m_request));
}

}   // namespace
