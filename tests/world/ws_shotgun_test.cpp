// The shotgun: its pellet count by the ammunition a shot takes, its spread
// factor held to [1, 2], pellets along the directions a receiver of the
// same seed makes (wsBuckshotDirections, what plrtool buckshot prints), the
// seed and count handed to the sync only when it is on, and its class in
// the attack registry under the player attack.
#include "engine/world/ws_shotgun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_desc.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

std::vector<m3dV>* gPellets = nullptr;

class PELLET_RECORDER final : public dspDESC {
public:
    void Dispatch(atkSHOT_CONTEXT& context) override
    {
        if (gPellets)
            gPellets->push_back(context.direction);
    }
};

// Keeps what the shotgun hands its sync.
class SHOTGUN_PROBE final : public wsATK_SHOTGUN {
public:
    bool BroadcastBuckshot(const atkSHOT_CONTEXT& context, int32_t count, uint8_t seed) override
    {
        ++sent;
        sentCount = count;
        sentSeed = seed;
        sentDirection = context.direction;
        return true;
    }
    int sent = 0;
    int32_t sentCount = -1;
    uint8_t sentSeed = 0;
    m3dV sentDirection{0.0f, 0.0f, 0.0f};
};

class WsShotgun : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPellets = &m_pellets;
        RegisterClass<PELLET_RECORDER>("t_pellets", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(atkRegisterAttacks());
    }
    void TearDown() override
    {
        atkUnregisterAttacks();
        dspDestroyDispatcherRegistry();
        gPellets = nullptr;
    }
    void Read(wsATK_SHOTGUN& shotgun, const char* text)
    {
        shotgun.ReadParams(m_loader.ParseText(dsSTRING(text), "x", "", "mem"));
    }
    static atkSHOT_CONTEXT Shot(float ammo)
    {
        atkSHOT_CONTEXT shot;
        shot.direction = m3dV{0.0f, 0.0f, 1.0f};
        shot.aimResult.SetPoint(m3dV{0.0f, 0.0f, 50.0f});
        shot.ammo = ammo;
        return shot;
    }

    psLOADER m_loader;
    std::vector<m3dV> m_pellets;
};

TEST_F(WsShotgun, ThePelletsFollowTheAmmunitionAShotTakes)
{
    const struct {
        const char* keys;
        float ammo;
        int32_t pellets;
    } cases[] = {
        {"", 1.0f, 0},                                 // the default fires nothing
        {"numStgShots = 8", 1.0f, 8},                  // a full shot
        {"numStgShots = 8\nshootAmmo = 2", 1.0f, 4},   // one shell of two
        {"numStgShots = 7\nshootAmmo = 2", 1.0f, 4},   // half of 7, up
        {"numStgShots = 8\nshootAmmo = 2", 2.0f, 8},   // both shells
        {"numStgShots = 8\nshootAmmo = 3", 1.0f, 3},   // a third of 8, up
        {"numStgShots = 8\nshootAmmo = 0", 1.0f, 8},   // no cost: a full shot
        {"numStgShots = -3", 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        m_pellets.clear();
        SHOTGUN_PROBE shotgun;
        Read(shotgun, (std::string(c.keys) + "\ndispatcher = \"t_pellets\"").c_str());
        EXPECT_EQ(shotgun.CountPellets(c.ammo), c.pellets);
        EXPECT_TRUE(shotgun.Attack(Shot(c.ammo)));
        EXPECT_EQ(int32_t(m_pellets.size()), c.pellets);
        EXPECT_EQ(shotgun.sentCount, c.pellets);
    }
}

TEST_F(WsShotgun, TheSpreadFactorIsHeldBetweenOneAndTwo)
{
    const struct {
        float scale;
        float factor;
    } cases[] = {{0.5f, 1.0f}, {1.5f, 1.5f}, {3.0f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        wpnWEAPON weapon;
        weapon.SetSpreadScale(c.scale);
        atkSHOT_CONTEXT shot = Shot(1.0f);
        shot.weapon = &weapon;
        wsATK_SHOTGUN shotgun;
        EXPECT_FLOAT_EQ(shotgun.GetSpreadScale(shot), c.factor);
        Read(shotgun, "spreadAngle = 4");
        EXPECT_FLOAT_EQ(shotgun.GetSpread(shot), 4.0f * c.factor);
    }
    // Without a weapon the factor is 1.
    wsATK_SHOTGUN shotgun;
    EXPECT_FLOAT_EQ(shotgun.GetSpreadScale(Shot(1.0f)), 1.0f);
}

TEST_F(WsShotgun, ThePelletsAreTheDirectionsAReceiverMakesOfTheSeed)
{
    SHOTGUN_PROBE shotgun;
    Read(shotgun, "numStgShots = 6\nspreadAngle = 10\ndispatcher = \"t_pellets\"");
    // The seed is the low byte of the global generator's next value.
    m3dGlobalRand().state = 12345;
    m3dRAND copy{12345};
    const uint8_t seed = uint8_t(copy.NextInt() & 0xFF);
    ASSERT_TRUE(shotgun.Attack(Shot(1.0f)));
    EXPECT_EQ(shotgun.sent, 1);
    EXPECT_EQ(shotgun.sentSeed, seed);
    EXPECT_EQ(shotgun.sentDirection.z, 1.0f);

    MP_BUCKSHOT_REC record;
    record.direction = m3dV{0.0f, 0.0f, 1.0f};
    record.spread = 10.0f;
    record.count = 6;
    record.seed = seed;
    dsVECTOR<m3dV> expected;
    wsBuckshotDirections(record, expected);
    ASSERT_EQ(int32_t(m_pellets.size()), expected.Count());
    for (int32_t i = 0; i < expected.Count(); ++i) {
        EXPECT_EQ(m_pellets[size_t(i)].x, expected[i].x) << i;
        EXPECT_EQ(m_pellets[size_t(i)].y, expected[i].y) << i;
        EXPECT_EQ(m_pellets[size_t(i)].z, expected[i].z) << i;
    }
    // They spread: not all along the shot.
    int straight = 0;
    for (const m3dV& pellet : m_pellets)
        straight += pellet.z == 1.0f ? 1 : 0;
    EXPECT_LT(straight, 6);
}

TEST_F(WsShotgun, WithoutTheSyncNothingIsSent)
{
    SHOTGUN_PROBE shotgun;
    Read(shotgun, "numStgShots = 4\nisSyncBuckshot = false\ndispatcher = \"t_pellets\"");
    ASSERT_TRUE(shotgun.Attack(Shot(1.0f)));
    EXPECT_EQ(shotgun.sent, 0);
    EXPECT_EQ(m_pellets.size(), 4u);
}

TEST_F(WsShotgun, ItRegistersUnderThePlayerAttack)
{
    BRAND* attacks = atkGetAttackRegistry();
    ASSERT_NE(attacks, nullptr);
    // Not before its parent.
    EXPECT_FALSE(wsRegisterShotgun());
    ASSERT_TRUE(RegisterClassBelow<wsATK_PLR>("atk_plr", "atk_base", attacks));
    ASSERT_TRUE(wsRegisterShotgun());
    ASSERT_TRUE(wsRegisterShotgun());
    const psSECTION section = m_loader.ParseText(dsSTRING("numStgShots = 5\nisCastFromCamera = true"), "x", "", "mem");
    dsREF_PTR<atkDESC> made = atkCreateAttack("atk_shotgun", section, nullptr);
    auto* shotgun = dynamic_cast<wsATK_SHOTGUN*>(made.Get());
    ASSERT_NE(shotgun, nullptr);
    EXPECT_EQ(shotgun->numStgShots, 5);
    EXPECT_TRUE(shotgun->isSyncBuckshot);
    EXPECT_TRUE(shotgun->isCastFromCamera);
    EXPECT_EQ(wsFindPelletCount(dsSTRID()), 0);
}

}   // namespace
