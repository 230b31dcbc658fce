// The gravity link's target rules that need no scene: the grab cone, the
// team rule, the category rule, the segment-to-box distance of the
// cylinder search and its candidate order.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actor/prop_container.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "game/gravlink/gvl_target_search.h"
#include "game/gravlink/prop_grap_mng.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Feeds the targeting functions hand-built inputs, so no scene has to run. The cone, team and
// segment-to-box checks are plain calls whose results are compared with fixed expectations; only
// the category check needs a real owner and an equipment object, which its fixture sets up. The
// box distance is also compared with a slow sampled search written here, an independent way to the
// same number. The team table is a shared singleton, so the test that fills it clears it before
// and after use.
m3dV Off(float degrees)
{
    // The factor turns degrees into radians. The point lies 10 units away in the xz plane, turned
    // from +z: 40 degrees gives about (6.43, 0, 7.66).
    const float r = degrees * 0.017453292f;
    return {std::sin(r) * 10.0f, 0.0f, std::cos(r) * 10.0f};
}

TEST(GvlTargetRules, TheGrabConeRefusesWhatLiesOutsideItsAngle)
{
    const m3dV origin{0.0f, 0.0f, 0.0f};
    const m3dV forward{0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(gvlInGrabCone(origin, Off(40.0f), forward, 30.0f));
    // The limit is measured from the axis to one side, not across the whole cone: 20 degrees
    // passes a limit of 30, though half of 30 would be only 15.
    EXPECT_TRUE(gvlInGrabCone(origin, Off(20.0f), forward, 30.0f));
    EXPECT_FALSE(gvlInGrabCone(origin, Off(100.0f), forward, 90.0f));
    EXPECT_TRUE(gvlInGrabCone(origin, Off(0.0f), forward, 0.5f));
}

TEST(GvlTargetRules, OnlyAnEnemyTeamPassesAndNeutralTargetsSkipTheRule)
{
    gsTEAMS& teams = gsTEAMS::Get();
    teams.Clear();
    const dsSTRID user("team_user"), enemy("team_enemy"), friendly("team_friend"), neutral("team_neutral"),
        unlisted("team_unlisted");
    // "team_unlisted" is added as well but gets no relation below, so its case tests a missing
    // relation rather than an unknown team.
    for (dsSTRID team : {user, enemy, friendly, neutral, unlisted})
        ASSERT_TRUE(teams.AddTeam(team));
    ASSERT_TRUE(teams.SetRelation(user, enemy, gsTEAM_ENEMY));
    ASSERT_TRUE(teams.SetRelation(user, friendly, gsTEAM_FRIEND));
    ASSERT_TRUE(teams.SetRelation(user, neutral, gsTEAM_NEUTRAL));
    struct CASE {
        dsSTRID target;
        bool hasTeam;
        bool passes;
    };
    // A team whose relation is neutral is refused, while the id from gsTeamNeutralId() passes
    // without any relation set here. A missing relation is refused like a friendly one.
    const CASE cases[] = {
        {enemy, true, true},     {friendly, true, false},         {neutral, true, false},
        {unlisted, true, false}, {gsTeamNeutralId(), true, true}, {enemy, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.target.GetStr() ? c.target.GetStr() : "");
        EXPECT_EQ(gvlTeamAllows(user, c.target, c.hasTeam), c.passes);
    }
    // A user without a team is nobody's enemy.
    EXPECT_FALSE(gvlTeamAllows(dsSTRID(), enemy, true));
    teams.Clear();
}

class GvlCategory : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGrapMng());
        m_owner = Make("entity", "player");
        ASSERT_NE(m_owner, nullptr);
    }
    void TearDown() override
    {
        // The owner belongs to the fixture and has to go while the base fixture is still set up.
        delete m_owner;
        EntityTest::TearDown();
    }
    psLOADER m_loader;
    entENTITY* m_owner = nullptr;
};

TEST_F(GvlCategory, AnUnlockedCategoryPassesALockedOneNotAndDefaultObjectsNeedNoUnlock)
{
    dsREF_PTR<propGRAP_MNG_DESC> desc(new propGRAP_MNG_DESC());
    desc->ReadParams(m_loader.ParseText(dsSTRING("defaultUpgrade = \"a\"\n"
                                                 "upgrades { a { manipCategory = [\"heavy\"] } }\n"),
                                        "x", "", "mem"),
                     "test");
    // The order matches the other equipment tests: description first, then the owner, then the
    // owner's container, and Init last, once all of these are in place.
    auto* equipment = new propGRAP_MNG();
    equipment->SetDesc(desc.Get());
    equipment->Attach(m_owner, propCREATE_CONTEXT{});
    m_owner->GetContainer()->AppendPlain(equipment);
    ASSERT_TRUE(equipment->Init());
    // "heavy" passes because the default upgrade "a" lists it in manipCategory; "huge" is in no
    // upgrade.
    EXPECT_TRUE(gvlCategoryUnlocked(dsSTRID("heavy"), equipment));
    EXPECT_FALSE(gvlCategoryUnlocked(dsSTRID("huge"), equipment));
    EXPECT_TRUE(gvlCategoryUnlocked(dsSTRID("defaultObj"), equipment));
    // Null equipment is a valid argument: it unlocks nothing, yet "defaultObj" still passes.
    EXPECT_TRUE(gvlCategoryUnlocked(dsSTRID("defaultObj"), nullptr));
    EXPECT_FALSE(gvlCategoryUnlocked(dsSTRID("heavy"), nullptr));
}

// The distance by dense sampling of the segment (each sample's distance to
// the box computed per axis).
float SampledDistance(const m3dV& a, const m3dV& b, const m3dOBOX& box)
{
    float best = 1e30f;
    // The bound is inclusive, so both end points are sampled; the case that ends before the box
    // depends on the last one.
    for (int i = 0; i <= 20000; ++i) {
        const m3dV p = a + (b - a) * (float(i) / 20000.0f);
        // Measured from the corner, the box spans 0 to size along each of its axes. The dot
        // products below are lengths only if the axes have unit length, and the squares add up
        // only if they are perpendicular.
        const m3dV rel = p - box.corner;
        float sq = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float x = m3dV::Dot(rel, box.axis[axis]);
            // Overshoot is zero inside the slab. For (1.2, 0, 4.5) and the unit box, rel is (1.7,
            // 0.5, 0.5), so only x overshoots, by 0.7, and the distance is 0.7.
            const float over = x < 0.0f ? -x : x > box.size[axis] ? x - box.size[axis] : 0.0f;
            sq += over * over;
        }
        best = std::min(best, std::sqrt(sq));
    }
    return best;
}

TEST(GvlTargetRules, TheSegmentBoxDistanceIsTheExactShortestDistance)
{
    m3dOBOX turned;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // The axes are turned by 0.5 radians about y and stay perpendicular: c * s - s * c = 0.
    turned.Set(m3dV{2.0f, 0.0f, 5.0f}, m3dV{c, 0.0f, -s}, m3dV{0.0f, 1.0f, 0.0f}, m3dV{s, 0.0f, c},
               m3dV{1.0f, 2.0f, 0.5f});
    m3dOBOX unit;
    unit.Set(m3dV{-0.5f, -0.5f, 4.0f}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f}, m3dV{0.0f, 0.0f, 1.0f},
             m3dV{1.0f, 1.0f, 1.0f});
    struct CASE {
        m3dV from, to;
        const m3dOBOX* box;
    };
    const CASE cases[] = {
        {{0, 0, 0}, {0, 0, 10}, &unit},         // through it
        {{1.2f, 0, 0}, {1.2f, 0, 10}, &unit},   // beside a face
        {{1, 1, 0}, {1, 1, 10}, &unit},         // beside an edge
        {{0, 0, 0}, {0, 0, 2}, &unit},          // ends before it
        {{3, 3, 6}, {5, -2, 4.5f}, &unit},      // skew
        {{0, 0, 0}, {0, 0, 20}, &turned},     {{-1, 0.5f, 8}, {6, 1, 2}, &turned},
    };
    for (const CASE& k : cases) {
        const float exact = gvlSegmentBoxDistance(k.from, k.to, *k.box);
        // The longest segment is 20 units, so samples lie 0.001 apart and the sampled minimum can
        // be at most about half of that too large. The tolerance covers this and rounding.
        EXPECT_NEAR(exact, SampledDistance(k.from, k.to, *k.box), 2e-3f);
    }
    // These two answers are known by hand, so they can be held to a much tighter tolerance than
    // the sampled ones.
    EXPECT_NEAR(gvlSegmentBoxDistance({0, 0, 0}, {0, 0, 10}, unit), 0.0f, 1e-6f);
    EXPECT_NEAR(gvlSegmentBoxDistance({1.2f, 0, 0}, {1.2f, 0, 10}, unit), 0.7f, 1e-5f);
}

TEST(GvlTargetRules, CandidatesKeepTheirKeyOrderAndAPartComesOnce)
{
    dsVECTOR<gvlCANDIDATE> list;
    // The addresses point at nothing; they serve as identities only, so insertion must compare the
    // pointers and not read through them.
    auto* a = reinterpret_cast<objINSTANCE*>(uintptr_t(0x1000));
    auto* b = reinterpret_cast<objINSTANCE*>(uintptr_t(0x2000));
    gvlInsertCandidate(list, gvlCANDIDATE{a, -1, {}, 0.5f});
    gvlInsertCandidate(list, gvlCANDIDATE{b, -1, {}, 0.2f});
    // b is listed already, but with part -1. Part 1 makes this a different candidate, so it goes
    // in.
    gvlInsertCandidate(list, gvlCANDIDATE{b, 1, {}, 0.5f});    // an equal key after the first of it
    gvlInsertCandidate(list, gvlCANDIDATE{a, -1, {}, 0.1f});   // already listed
    // The list grows as [a], [b, a], [b, a, b part 1]. The last insert is dropped although its key
    // 0.1 is the smallest: a repeat neither adds an entry nor moves the old one.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].instance, b);
    EXPECT_EQ(list[1].instance, a);
    EXPECT_EQ(list[2].part, 1);
}

}   // namespace
