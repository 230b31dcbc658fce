// The pain effects' rules: the damage scaling in cover (table rows, cone,
// cover factor, explosive hits, the shield a cover user gives), the pain list of a health
// (heartbeat, pitch, desaturation), the signed injury angle, and the
// sensitivity table's reading.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/cover/ho_user.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/player/plr_fireable.h"
#include "engine/player/plr_pain_effects.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Fills the damage type registry and a sensitivity table with known values for each test. The type
// pointers belong to this filling of the registry and are taken anew in every SetUp.
class PlrPainEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        m_bullet = dmgREGISTRY::Get().AddType("bullet");
        // The second argument marks the type as explosive, which the cover rules treat apart from
        // the table.
        m_explosive = dmgREGISTRY::Get().AddType("explosive", true);
        m_table.Clear();
        // The three numbers are the factors for plain cover, for blind shooting and for minizoom,
        // in that order.
        m_table.Push(plrDMG_SENS{dsSTRID("bullet"), 0.5f, 0.8f, 0.6f});
        // The row for types without one of their own. It is pushed last, so that a test can remove
        // it with Pop.
        m_table.Push(plrDMG_SENS{dsSTRID("default"), 0.25f, 0.25f, 0.25f});
    }
    void TearDown() override { dmgREGISTRY::Get().Clear(); }
    // A hit of 10 travelling along `direction`.
    dmgDAMAGE Hit(const dmgTYPE* type, m3dV direction = {0.0f, 0.0f, 1.0f}) const
    {
        dmgDAMAGE damage(type, 10.0f);
        damage.params.direction = direction;
        return damage;
    }
    float Factor(const dmgDAMAGE& damage, plrCOVER_FLAGS flags, const plrCOVER_SHIELD* shield)
    {
        // The function also writes a mark; these tests look only at the returned factor.
        uint8_t mark = 0;
        return plrCoverDamageFactor(damage, flags, shield, m_table, mark);
    }

    const dmgTYPE* m_bullet = nullptr;
    const dmgTYPE* m_explosive = nullptr;
    plrDMG_SENS_TABLE m_table;
};

TEST_F(PlrPainEffects, CoverScalesByTheRowTheFlagsAndTheCoverFactor)
{
    plrCOVER_SHIELD shield;
    shield.protectedDir = {0.0f, 0.0f, 1.0f};
    shield.damageFactor = 1.0f;
    // The flags are, in order: in cover, minizoom, blind shooting.
    const plrCOVER_FLAGS inCover{true, false, false};
    const plrCOVER_FLAGS minizoom{true, true, false};
    const plrCOVER_FLAGS shooting{true, false, true};
    struct ROW {
        const char* what;
        const dmgTYPE* type;
        m3dV direction;
        plrCOVER_FLAGS flags;
        float coverFactor;
        bool withShield;
        float expected;
    };
    // Up to 1 the cover factor blends the row's value with no scaling: row * factor + (1 -
    // factor), so 0.5 at factor 0.5 gives 0.25 + 0.5 = 0.75, and factor 0 gives 1. Factor 2 does
    // not follow that blend, which would give 0; 0.25 is expected. The explosive hit stays at 1
    // although the "default" row would give 0.25. The slanted direction has a cosine of 0.5 to the
    // protected one, which is 60 degrees and already outside the narrow cone.
    const ROW rows[] = {
        {"in cover", m_bullet, {0, 0, 1}, inCover, 1.0f, true, 0.5f},
        {"minizoom", m_bullet, {0, 0, 1}, minizoom, 1.0f, true, 0.6f},
        {"blind shooting", m_bullet, {0, 0, 1}, shooting, 1.0f, true, 0.8f},
        {"the default row", nullptr, {0, 0, 1}, inCover, 1.0f, true, 0.25f},
        {"explosive", m_explosive, {0, 0, 1}, inCover, 1.0f, true, 1.0f},
        {"from behind (at 60 degrees)", m_bullet, {0.8660254f, 0, 0.5f}, inCover, 1.0f, true, 1.0f},
        {"not in cover", m_bullet, {0, 0, 1}, plrCOVER_FLAGS{}, 1.0f, true, 1.0f},
        {"no shield", m_bullet, {0, 0, 1}, inCover, 1.0f, false, 1.0f},
        {"cover factor 0", m_bullet, {0, 0, 1}, inCover, 0.0f, true, 1.0f},
        {"cover factor 2", m_bullet, {0, 0, 1}, inCover, 2.0f, true, 0.25f},
        {"cover factor 0.5", m_bullet, {0, 0, 1}, inCover, 0.5f, true, 0.75f},
    };
    for (const ROW& row : rows) {
        // One shield serves all rows, so its factor is set anew each time.
        shield.damageFactor = row.coverFactor;
        EXPECT_NEAR(Factor(Hit(row.type, row.direction), row.flags, row.withShield ? &shield : nullptr), row.expected,
                    1e-5f)
            << row.what;
    }
    // A wide cover reaches 75 degrees.
    shield.damageFactor = 1.0f;
    shield.wideAngle = true;
    // The same 60 degree hit that went unscaled above now gets the bullet row's 0.5.
    EXPECT_NEAR(Factor(Hit(m_bullet, {0.8660254f, 0, 0.5f}), inCover, &shield), 0.5f, 1e-5f);
    // Without a row for the type nor "default", nothing changes.
    m_table.Pop();
    // Only the bullet row is left, and a hit without a type cannot match it.
    EXPECT_EQ(Factor(Hit(nullptr), inCover, &shield), 1.0f);
}

// A cover edge facing +x (where the user stands), owned by `owner` (none:
// static cover), with the geometry's protection and the low-edge flag.
hoCANDIDATE* CoverEdge(entENTITY* owner, float protection, bool low)
{
    auto* candidate = new hoCANDIDATE();
    candidate->edgeFrame.SetIdentity();
    // The third row is the direction the edge faces, here +x, and comes back below as the shield's
    // protected direction. The rows are at right angles and of unit length, with y up.
    const float rows[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            candidate->edgeFrame.m[r][c] = rows[r][c];
    candidate->edgeLength = 4.0f;
    candidate->usableRight = 4.0f;
    candidate->protection = protection;
    // The low flag is what widens the cone from 60 to 75 degrees.
    candidate->edgeFlags = low ? hoCANDIDATE::EDGE_LOW : 0u;
    candidate->owner.Set(owner);
    return candidate;
}

TEST_F(PlrPainEffects, TheCoverUserGivesItsShieldOnlyWhileActiveAndReady)
{
    entENTITY player;
    // Held by pointer so that the crate can be destroyed in the middle of the test, while the
    // cover user still refers to it.
    auto crate = std::make_unique<entENTITY>();
    plrCOVER_SHIELD shield;
    EXPECT_FALSE(plrFindCoverShield(&player, shield)) << "no cover user";
    EXPECT_FALSE(plrFindCoverShield(nullptr, shield));
    {
        // The inner block ends the life of this reference, after which the player must count as
        // having no cover user.
        dsREF_PTR<hoUSER> user = hoHIDEOUT_SYS::GetCoverUser(CoverEdge(crate.get(), 0.5f, true), &player);
        ASSERT_TRUE(user);
        EXPECT_FALSE(plrFindCoverShield(&player, shield)) << "entering: not ready";
        user->SetReady(true);
        ASSERT_TRUE(plrFindCoverShield(&player, shield));
        EXPECT_NEAR(shield.protectedDir.x, 1.0f, 1e-6f);
        EXPECT_NEAR(shield.protectedDir.z, 0.0f, 1e-6f);
        // The edge's protection becomes the shield's cover factor.
        EXPECT_EQ(shield.damageFactor, 0.5f);
        EXPECT_TRUE(shield.wideAngle);
        EXPECT_EQ(shield.linked, crate.get());

        // A shot from beyond the crate, 70 degrees off its facing (inside
        // the low edge's 75), fired by the crate itself: the linked sender
        // takes at least 0.7, scaled by the cover factor 0.5.
        dmgDAMAGE hit = Hit(m_bullet, {0.3420201f, 0.0f, 0.9396926f});
        hit.params.sender.Set(crate.get());
        // The bullet row's 0.5 is raised to 0.7 for the linked sender, which gives 0.35 + 0.5 =
        // 0.85. From another sender the same hit would give 0.25 + 0.5 = 0.75.
        EXPECT_NEAR(Factor(hit, plrCOVER_FLAGS{true, false, false}, &shield), 0.7f * 0.5f + 0.5f, 1e-5f);
        // From the user's side (against the facing) nothing is scaled.
        EXPECT_EQ(Factor(Hit(m_bullet, {-1.0f, 0.0f, 0.0f}), plrCOVER_FLAGS{true, false, false}, &shield), 1.0f);

        // The shield still holds the crate's address from the call above, so the null expected
        // next also shows that each call writes the field anew.
        crate.reset();
        ASSERT_TRUE(plrFindCoverShield(&player, shield));
        EXPECT_EQ(shield.linked, nullptr) << "the linked entity died";
        user->SetActive(false);
        EXPECT_FALSE(plrFindCoverShield(&player, shield)) << "inactive";
    }
    EXPECT_FALSE(plrFindCoverShield(&player, shield)) << "the user is gone";

    // Static cover: no linked entity, the default protection, a 60 degree cone.
    dsREF_PTR<hoUSER> user = hoHIDEOUT_SYS::GetCoverUser(CoverEdge(nullptr, 1.0f, false), &player);
    user->SetReady(true);
    ASSERT_TRUE(plrFindCoverShield(&player, shield));
    EXPECT_EQ(shield.damageFactor, 1.0f);
    EXPECT_FALSE(shield.wideAngle);
    EXPECT_EQ(shield.linked, nullptr);
}

float FloatOf(const dsVECTOR_PARAM_LIST& list, const char* key)
{
    const dsDATA* value = list.Find(dsSTRID(key));
    // A missing key gives -1000, far from any value expected here, so it fails the comparison
    // instead of passing as 0.
    return value ? value->AsFloat() : -1000.0f;
}

TEST_F(PlrPainEffects, ThePainListFollowsTheLevels)
{
    plrFIREABLE_DESC desc;
    desc.heartBeatStartHealthLevel = 30.0f;
    desc.desaturationStartHealthLevel = 50.0f;
    desc.fullDesaturationHealthLevel = 10.0f;
    dsVECTOR_PARAM_LIST high;
    // Health 30 is exactly the heartbeat's start level, and the heartbeat begins only below it.
    // The desaturation is (50 - 30) / (50 - 10) = 0.5.
    plrBuildPainEffects(30.0f, 100.0f, &desc, true, high);
    EXPECT_FALSE(high.Find(dsSTRID("heartBeat"))->AsBool());
    EXPECT_EQ(FloatOf(high, "pitch"), 0.0f);
    EXPECT_EQ(FloatOf(high, "soundVolume"), 100.0f);
    EXPECT_NEAR(FloatOf(high, "desaturationFactor"), 0.5f, 1e-5f);

    dsVECTOR_PARAM_LIST dead;
    // At health 0 the desaturation would come to 50 / 40 = 1.25 and is held at 1. The pitch
    // reaches its lowest value, -0.05.
    plrBuildPainEffects(0.0f, 100.0f, &desc, true, dead);
    EXPECT_TRUE(dead.Find(dsSTRID("heartBeat"))->AsBool());
    EXPECT_NEAR(FloatOf(dead, "pitch"), -0.05f, 1e-6f);
    EXPECT_EQ(FloatOf(dead, "soundVolume"), 0.0f);
    EXPECT_EQ(FloatOf(dead, "desaturationFactor"), 1.0f);

    dsVECTOR_PARAM_LIST half;
    // Halfway down from 30 the pitch is half of its lowest value: (30 - 15) / 30 * -0.05 = -0.025.
    plrBuildPainEffects(15.0f, 100.0f, &desc, true, half);
    EXPECT_NEAR(FloatOf(half, "pitch"), -0.025f, 1e-6f);

    // Inverted levels, or a player that is not local: no desaturation.
    desc.desaturationStartHealthLevel = 10.0f;
    desc.fullDesaturationHealthLevel = 50.0f;
    dsVECTOR_PARAM_LIST inverted;
    plrBuildPainEffects(20.0f, 100.0f, &desc, true, inverted);
    // The entry must be absent from the list, not merely 0.
    EXPECT_EQ(inverted.FindEntry(dsSTRID("desaturationFactor")), nullptr);
    // The levels are put back in order, so that only the local flag can suppress the entry. For a
    // local player health 20 would give 30 / 40 = 0.75.
    desc.desaturationStartHealthLevel = 50.0f;
    desc.fullDesaturationHealthLevel = 10.0f;
    dsVECTOR_PARAM_LIST remote;
    plrBuildPainEffects(20.0f, 100.0f, &desc, false, remote);
    EXPECT_EQ(remote.FindEntry(dsSTRID("desaturationFactor")), nullptr);
}

TEST_F(PlrPainEffects, TheInjuryAngleIsSignedAboutUp)
{
    const m3dV up{0.0f, 1.0f, 0.0f};
    // The reference is the zero direction for the angles and lies in the plane across `up`.
    const m3dV ref = plrReferenceDir(up);
    EXPECT_NEAR(ref.x, 1.0f, 1e-5f);
    float degrees = 0.0f;
    ASSERT_TRUE(plrSignedAngle(up, ref, ref, degrees));
    EXPECT_NEAR(degrees, 0.0f, 1e-4f);
    ASSERT_TRUE(plrSignedAngle(up, {0.0f, 0.0f, 1.0f}, ref, degrees));
    // The test does not fix which side is positive. It asks for a quarter turn and, below, for the
    // opposite sign on the opposite side.
    const float quarter = degrees;
    EXPECT_NEAR(std::fabs(quarter), 90.0f, 1e-3f);
    ASSERT_TRUE(plrSignedAngle(up, {0.0f, 0.0f, -1.0f}, ref, degrees));
    EXPECT_NEAR(degrees, -quarter, 1e-3f);
    // Straight up has no direction in the plane.
    EXPECT_FALSE(plrSignedAngle(up, up, ref, degrees));
    // An up along z takes the other axis.
    const m3dV other = plrReferenceDir({0.0f, 0.0f, 1.0f});
    // Which axis is taken is left open; a unit length shows that the result did not collapse to
    // zero.
    EXPECT_NEAR(other.x * other.x + other.y * other.y + other.z * other.z, 1.0f, 1e-5f);
}

TEST_F(PlrPainEffects, TheTableIsReadInOrderAndAnEmptyTypeClearsIt)
{
    psLOADER loader;
    const psSECTION section = loader.ParseText(
        dsSTRING("damageSensitivity = [\n { dmgType = \"bullet\"\n sensInHO = 0.3 }\n { dmgType = \"default\"\n "
                 "sensInHOMinizoom = 0.9 }\n]\n"),
        "x", "", "mem");
    plrDMG_SENS_TABLE table;
    plrReadDamageSensitivity(section, table);
    // Both rows are kept in the order of the text.
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table[0].dmgType, dsSTRID("bullet"));
    EXPECT_FLOAT_EQ(table[0].sensInHO, 0.3f);
    EXPECT_FLOAT_EQ(table[1].sensInHOMinizoom, 0.9f);
    // A value that the text does not give reads as 0 and not as 1, so a row that leaves one out
    // scales that case down to nothing at full cover.
    EXPECT_EQ(table[1].sensInHO, 0.0f);
    const psSECTION cleared = loader.ParseText(
        dsSTRING("damageSensitivity = [\n { dmgType = \"bullet\" }\n { dmgType = \"\" }\n { dmgType = \"x\" }\n]\n"),
        "y", "", "mem");
    // The table still holds the two rows read before. They must go, and neither the row ahead of
    // the empty type nor the one after it may stay.
    plrReadDamageSensitivity(cleared, table);
    EXPECT_EQ(table.Count(), 0);
}

}   // namespace
