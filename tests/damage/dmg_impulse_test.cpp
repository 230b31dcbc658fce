// Damage pushes: the bullet kinds' magnitudes, the part push against the
// up vector, a push that only turns a body, the merge of delayed hits, the
// explosive direction, a receiver without a body, and what a recent hit
// keeps of its damage.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/col/cdt_result.h"
#include "engine/damage/dmg_impulse.h"

namespace {

class DmgImpulse : public ::testing::Test {
protected:
    void SetUp() override { dmgREGISTRY::Get().Clear(); }
    void TearDown() override { dmgREGISTRY::Get().Clear(); }

    static dmgTYPE* Type(const char* name)
    {
        return const_cast<dmgTYPE*>(dmgREGISTRY::Get().AddChildType(name, dmgREGISTRY::Get().DefaultType()));
    }
};

void ExpectNear(const m3dV& got, const m3dV& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

TEST_F(DmgImpulse, BulletKindsTakeTheirMagnitudeByExactName)
{
    struct CASE {
        const char* name;
        float magnitude;
    };
    for (const CASE& c : {CASE{"sniper_rifle_bullet", 300.0f}, CASE{"bullet", 30.0f}, CASE{"heavy_bullet", 60.0f},
                          CASE{"shotgun_bullet", 50.0f}, CASE{"Bullet", 77.0f}, CASE{"rocket", 77.0f}}) {
        dmgREGISTRY::Get().Clear();   // "Bullet" and "bullet" are one name to the registry
        dmgDAMAGE damage(Type(c.name), 10.0f);
        damage.impulse = 77.0f;
        EXPECT_FLOAT_EQ(dmgBulletMagnitude(dmgRECENT_HIT(0.0f, damage)), c.magnitude) << c.name;
    }
}

TEST_F(DmgImpulse, APartHitAlongTheUpVectorGoesBackAFifth)
{
    const m3dV up{0.0f, -1.0f, 0.0f};
    ExpectNear(dmgPartPush(m3dV{0.0f, -1.0f, 0.0f}, 300.0f, up), m3dV{0.0f, 60.0f, 0.0f});
    ExpectNear(dmgPartPush(m3dV{1.0f, 0.0f, 0.0f}, 30.0f, up), m3dV{30.0f, 0.0f, 0.0f});
    // In zero gravity there is no up vector: the push goes whole.
    ExpectNear(dmgPartPush(m3dV{0.0f, 0.6f, 0.8f}, 10.0f, m3dV{0.0f, 0.0f, 0.0f}), m3dV{0.0f, 6.0f, 8.0f});
}

TEST_F(DmgImpulse, APushNeverSlowsTheBody)
{
    // Weaker than the speed: only the direction turns, the speed stays.
    const m3dV turned = dmgPushedVelocity(m3dV{10.0f, 0.0f, 0.0f}, m3dV{0.0f, 5.0f, 0.0f}, 1.0f);
    EXPECT_NEAR(std::sqrt(m3dV::Dot(turned, turned)), 10.0f, 1e-4f);
    ExpectNear(turned, m3dV{10.0f, 5.0f, 0.0f} * (10.0f / std::sqrt(125.0f)));
    // Stronger: the speed change of impulse over mass.
    const m3dV pushed = dmgPushedVelocity(m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 40.0f}, 0.5f);
    EXPECT_NEAR(std::sqrt(m3dV::Dot(pushed, pushed)), 20.0f, 1e-4f);
    // A body at rest goes along the push; against an infinite mass nothing.
    ExpectNear(dmgPushedVelocity(m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 4.0f}, 0.5f), m3dV{0.0f, 0.0f, 2.0f});
    ExpectNear(dmgPushedVelocity(m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 4.0f}, 0.0f), m3dV{0.0f, 0.0f, 0.0f});
}

TEST_F(DmgImpulse, DelayedHitsMergeIntoOnePush)
{
    dmgTYPE* delayed = Type("delayed");
    delayed->phys.isDelayImpulse = 1;
    const dmgTYPE* plain = Type("plain");
    dsVECTOR<dmgRECENT_HIT> hits;
    const float impulses[] = {10.0f, 20.0f, 30.0f};
    const m3dV directions[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        dmgRECENT_HIT& hit = hits.PushDefault();
        hit.type = delayed;
        hit.impulse = impulses[i];
        hit.direction = directions[i];
        hit.origin = m3dV{float(i) * 3.0f, 0.0f, 6.0f};
    }
    hits.PushDefault().type = plain;
    dmgRECENT_HIT merged;
    dsVECTOR<const dmgRECENT_HIT*> now;
    ASSERT_TRUE(dmgMergeDelayed(hits, merged, now));
    EXPECT_EQ(merged.impulse, 10.0f);
    EXPECT_EQ(merged.type, delayed);
    ExpectNear(merged.origin, m3dV{3.0f, 0.0f, 6.0f});
    const float length = std::sqrt(1.0f + 400.0f + 900.0f);
    ExpectNear(merged.direction, m3dV{1.0f / length, 20.0f / length, 30.0f / length});
    ASSERT_EQ(now.Count(), 1);
    EXPECT_EQ(now[0]->type, plain);

    // Nothing to merge without a delaying type; the context's list empties.
    dsVECTOR<dmgRECENT_HIT> none;
    none.PushDefault().type = plain;
    now.Clear();
    EXPECT_FALSE(dmgMergeDelayed(none, merged, now));
    struct RECEIVER : dmgRECEIVER {
        uint32_t GetHealthState() const override { return 0; }
        void TakeDamage(const dmgDAMAGE&) override {}
    } receiver;
    dmgPHYS_CONTEXT context;
    context.owner = &receiver;
    context.recentHits = &hits;
    context.bodyImpulse = 1;
    dmgApplyDelayedImpulses(context);   // no object, no body: no push
    EXPECT_TRUE(hits.IsEmpty());
    EXPECT_EQ(context.bodyImpulse, 0);
}

TEST_F(DmgImpulse, AnExplosivePushesAwayFromItsOrigin)
{
    dmgTYPE* blast = Type("blast");
    blast->phys.isExplosive = 1;
    dmgDAMAGE damage(blast, 100.0f);
    damage.params.origin = m3dV{5.0f, 0.0f, 0.0f};
    damage.params.direction = m3dV{0.0f, 0.0f, 1.0f};   // not where it pushes
    dmgRECENT_HIT hit(0.0f, damage);
    const m3dV down{0.0f, -1.0f, 0.0f};   // the gravity's direction
    ExpectNear(dmgExplosiveDirection(hit, m3dV{0.0f, 0.0f, 0.0f}, down), m3dV{-1.0f, 0.0f, 0.0f});
    // Tilted up by impUpAngle.
    blast->phys.impUpAngle = 30.0f;
    const m3dV tilted = dmgExplosiveDirection(hit, m3dV{0.0f, 0.0f, 0.0f}, down);
    ExpectNear(tilted, m3dV{-std::cos(0.5235988f), 0.5f, 0.0f});
    // Along its own direction with isUseDirOrg (tilted the same way);
    // straight along the up vector nothing tilts.
    blast->phys.isUseDirOrg = 1;
    ExpectNear(dmgExplosiveDirection(hit, m3dV{0.0f, 0.0f, 0.0f}, down), m3dV{0.0f, 0.5f, std::cos(0.5235988f)});
    hit.direction = down;
    ExpectNear(dmgExplosiveDirection(hit, m3dV{0.0f, 0.0f, 0.0f}, down), down);
}

TEST_F(DmgImpulse, ARecentHitKeepsWhatItsPushesRead)
{
    dmgTYPE* bullet = Type("bullet");
    // clang-format off
    const struct { const char* what; uint32_t kinds; int32_t bone; int32_t part; } cases[] = {
        {"no record",  0,                         -1, 0},
        {"part hit",   cdtHIT | cdtKIND_PRIM_LOCAL, -1, 3},
        {"bone hit",   cdtHIT | cdtKIND_PRIMITIVE,   3, 0},
        {"face hit",   cdtHIT | cdtKIND_FACE,       -1, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        dmgDAMAGE damage(bullet, 12.0f);
        damage.impulse = 40.0f;
        damage.params.direction = m3dV{0.0f, 0.0f, 1.0f};
        damage.params.origin = m3dV{1.0f, 2.0f, 3.0f};
        if (c.kinds) {
            cdtRESULT result;
            result.Set(nullptr, 3, 2.0f, m3dV{1.0f, 2.0f, 5.0f}, 0, c.kinds);
            damage.params.SetFromResult(result);
        }
        const dmgRECENT_HIT hit(0.25f, damage);
        EXPECT_EQ(hit.time, 0.25f) << c.what;
        EXPECT_EQ(hit.type, bullet) << c.what;
        EXPECT_EQ(hit.impulse, 40.0f) << c.what;
        ExpectNear(hit.direction, damage.params.direction);
        ExpectNear(hit.origin, damage.params.origin);
        EXPECT_EQ(hit.bone, c.bone) << c.what;
        EXPECT_EQ(hit.part, c.part) << c.what;
        EXPECT_FLOAT_EQ(dmgBulletMagnitude(hit), 30.0f) << c.what;
    }
}

}   // namespace
