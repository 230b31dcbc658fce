// The shooting statistics: the report on the shot past the threshold or on
// the hit after the threshold's shot, hits of types never shot, the rocket
// runs by shot id, the case of "ROCKETLAUNCHER", and the team flags of a
// local shooter in competitive multiplayer only.
#include "engine/attack/sps_stat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_game_info.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

struct FIRED {
    std::string name;
    std::string type;
    int shots = -1;
    int hits = -1;
};
std::vector<FIRED> gFired;

void Record(const dsEVENT* event)
{
    FIRED f;
    f.name = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
    if (const dsDATA* type = event->FindParam(dsSTRID("type")))
        f.type = type->ToString().CStr();
    if (const dsDATA* shots = event->FindParam(dsSTRID("numShots")))
        f.shots = shots->AsInt();
    if (const dsDATA* hits = event->FindParam(dsSTRID("numHits")))
        f.hits = hits->AsInt();
    gFired.push_back(f);
}

class SpsStat : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_ownEvents = !dsEVENT_MGR::IsCreated();
        if (m_ownEvents) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
        }
        for (const char* name : {"ShootingStat", "KillEnemy", "Rocketman"})
            ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(name), &Record, 0));
        gFired.clear();
        ASSERT_TRUE(spsRegister());
        m_stat = spsGetStat();
        ASSERT_NE(m_stat, nullptr);
    }
    void TearDown() override
    {
        for (const char* name : {"ShootingStat", "KillEnemy", "Rocketman"})
            dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText(name), &Record, 0);
        spsRelease();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
        EntityTest::TearDown();
    }

    void Shoot(const char* type, int times = 1)
    {
        dsSTRID id(type);
        for (int i = 0; i < times; ++i)
            m_stat->Post(spsShootKey(), &id);
    }
    void Hit(const char* type, bool killed = false, int32_t shotId = 0)
    {
        spsHIT_REC record;
        record.gunType = dsSTRID(type);
        record.killed = killed;
        record.shotId = shotId;
        m_stat->Post(spsHitKey(), &record);
    }
    int Count(const char* name) const
    {
        int n = 0;
        for (const FIRED& f : gFired)
            n += f.name == name;
        return n;
    }

    spsSTAT* m_stat = nullptr;
    bool m_ownEvents = false;
};

TEST_F(SpsStat, TheReportComesOnTheShotPastTheThresholdOrTheHitAfterIt)
{
    // Ten shots, the tenth missed: the eleventh reports 11 shots.
    Shoot("PISTOL", 9);
    Hit("PISTOL");
    Shoot("PISTOL");
    EXPECT_EQ(Count("ShootingStat"), 0);
    Shoot("PISTOL");
    ASSERT_EQ(gFired.size(), 1u);
    EXPECT_EQ(gFired[0].type, "PISTOL");
    EXPECT_EQ(gFired[0].shots, 11);
    EXPECT_EQ(gFired[0].hits, 1);
    EXPECT_EQ(m_stat->FindCounter(dsSTRID("PISTOL"))->shots, 0);

    // Ten shots and a hit after the tenth: the hit reports 10.
    gFired.clear();
    Shoot("RIFLE", 10);
    Hit("RIFLE");
    ASSERT_EQ(gFired.size(), 1u);
    EXPECT_EQ(gFired[0].shots, 10);
    EXPECT_EQ(gFired[0].hits, 1);
}

TEST_F(SpsStat, ATypeOfItsOwnThresholdAndATypeNeverShot)
{
    auto* desc = dynamic_cast<spsSTAT_DESC*>(m_stat->GetClassDesc());
    ASSERT_NE(desc, nullptr);
    desc->AddThreshold(dsSTRID("SHOTGUN"), 2);
    Shoot("SHOTGUN", 3);
    EXPECT_EQ(Count("ShootingStat"), 1);
    // Never shot: neither counted nor a kill.
    Hit("GRENADE", true);
    EXPECT_EQ(m_stat->FindCounter(dsSTRID("GRENADE")), nullptr);
    EXPECT_EQ(Count("KillEnemy"), 0);
    // An empty type is ignored.
    Shoot("");
    EXPECT_EQ(m_stat->FindCounter(dsSTRID("")), nullptr);
}

TEST_F(SpsStat, ThreeKillsOfOneRocketShotMakeARocketman)
{
    Shoot("ROCKETLAUNCHER");
    for (int i = 0; i < 3; ++i)
        Hit("ROCKETLAUNCHER", true, 7);
    EXPECT_EQ(Count("Rocketman"), 1);
    EXPECT_EQ(Count("KillEnemy"), 3);
    // A fourth kill by the same shot starts a new run at 1.
    Hit("ROCKETLAUNCHER", true, 7);
    Hit("ROCKETLAUNCHER", true, 7);
    EXPECT_EQ(Count("Rocketman"), 1);
    Hit("ROCKETLAUNCHER", true, 7);
    EXPECT_EQ(Count("Rocketman"), 2);

    // Kills of different shots, or of no known shot, never make a run.
    gFired.clear();
    for (int32_t shot : {8, 9, 8, 9, 0, 0, 0})
        Hit("ROCKETLAUNCHER", true, shot);
    EXPECT_EQ(Count("Rocketman"), 0);

    // The name's case counts.
    Shoot("RocketLauncher");
    for (int i = 0; i < 3; ++i)
        Hit("RocketLauncher", true, 11);
    EXPECT_EQ(Count("Rocketman"), 0);
    EXPECT_EQ(Count("KillEnemy"), 10);
}

// Scripts report a hit through the statistics' own script object: the
// damage's gun type counts, the wounded must be an entity, and however much
// the damage, it kills nobody.
TEST_F(SpsStat, AScriptsOnHitSSLCountsAHitAndNeverAKill)
{
    entENTITY* victim = StartEntity("entity", "victim");
    ASSERT_NE(victim, nullptr);
    const sslOBJ_REF& script = m_stat->GetSslObj();
    ASSERT_FALSE(script.IsNull());
    dmgDAMAGE damage(dmgREGISTRY::Get().DefaultType(), 100000.0f);
    damage.params.typeGun = dsSTRID("ROCKETLAUNCHER");
    dsDATA wounded;
    dsDataFromObjectRef(wounded, victim->GetSslObj());
    auto call = [&](std::vector<dsDATA> arguments) {
        dsDATA result;
        return script.CallFuncByName(dsSTRID("OnHitSSL"), arguments.data(), int(arguments.size()), &result);
    };
    Shoot("ROCKETLAUNCHER", 10);
    // Too few arguments, or a wounded that is no entity: nothing counted.
    EXPECT_TRUE(call({dmgMakeDamageValue(damage)}).IsOk());
    dsDATA nobody;
    dsDataFromObjectRef(nobody, sslOBJ_REF());
    EXPECT_TRUE(call({dmgMakeDamageValue(damage), nobody}).IsOk());
    EXPECT_EQ(m_stat->FindCounter(dsSTRID("ROCKETLAUNCHER"))->hits, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(call({dmgMakeDamageValue(damage), wounded}).IsOk());
    // The first hit after the tenth shot reports.
    ASSERT_EQ(Count("ShootingStat"), 1);
    EXPECT_EQ(gFired[0].type, "ROCKETLAUNCHER");
    EXPECT_EQ(gFired[0].hits, 1);
    EXPECT_EQ(Count("KillEnemy"), 0);
    EXPECT_EQ(Count("Rocketman"), 0);
}

TEST_F(SpsStat, NoTeamFlagOutsideCompetitiveMultiplayer)
{
    entENTITY* shooter = StartEntity("entity", "shooter");
    entENTITY* wounded = StartEntity("entity", "wounded");
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(wounded, nullptr);
    const int32_t mp = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
    const int32_t coop = dsEVENT_MGR::RegisterVar(dsSTRID("IsCoop"), false);
    struct CASE {
        bool mp, coop;
    };
    for (const CASE c : {CASE{false, false}, CASE{true, true}, CASE{true, false}}) {
        dsEVENT_MGR::SetVar(mp, dsDATA::FromBool(c.mp));
        dsEVENT_MGR::SetVar(coop, dsDATA::FromBool(c.coop));
        spsHIT_REC record;
        record.gunType = dsSTRID("PISTOL");
        record.shooter.Set(shooter);
        record.wounded.Set(wounded);
        m_stat->Post(spsHitKey(), &record);
        // The shooter is no local player (and neither has a game info):
        // no flag in any mode.
        EXPECT_FALSE(shooter->IsNamedFlagSet(dsSTRID("SHOOT_ENEMY")));
        EXPECT_FALSE(shooter->IsNamedFlagSet(dsSTRID("SHOOT_FRIEND")));
    }
    dsEVENT_MGR::SetVar(mp, dsDATA::FromBool(false));
}

// An entity that is its own game info.
class TEAM_ENTITY : public entENTITY, public propGAME_INFO_IFACE {
public:
    explicit TEAM_ENTITY(const char* team) : m_team(team) {}
    dsSTRID GetTeam() const override { return m_team; }
    void SetTeam(dsSTRID team) override { m_team = team; }

private:
    dsSTRID m_team;
};

TEST_F(SpsStat, ALocalShooterIsMarkedByTheTeamRelation)
{
    gsTEAMS& teams = gsTEAMS::Get();
    teams.Clear();
    ASSERT_TRUE(teams.AddTeam(dsSTRID("red")));
    ASSERT_TRUE(teams.AddTeam(dsSTRID("blue")));
    ASSERT_TRUE(teams.SetRelation(dsSTRID("red"), dsSTRID("blue"), gsTEAM_ENEMY));
    ASSERT_TRUE(teams.SetRelation(dsSTRID("red"), dsSTRID("red"), gsTEAM_FRIEND));
    TEAM_ENTITY shooter("red"), enemy("blue"), friendly("red"), remote("red");
    gsGetPlayerList().AddEntity(&shooter, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(&remote, sslOBJ_REF(), false);
    const int32_t mp = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
    dsEVENT_MGR::SetVar(mp, dsDATA::FromBool(true));

    const auto hit = [&](entENTITY& from, entENTITY& on) {
        spsHIT_REC record;
        record.shooter.Set(&from);
        record.wounded.Set(&on);
        m_stat->Post(spsHitKey(), &record);
    };
    hit(shooter, enemy);
    EXPECT_TRUE(shooter.IsNamedFlagSet(dsSTRID("SHOOT_ENEMY")));
    EXPECT_FALSE(shooter.IsNamedFlagSet(dsSTRID("SHOOT_FRIEND")));
    hit(shooter, friendly);
    EXPECT_TRUE(shooter.IsNamedFlagSet(dsSTRID("SHOOT_FRIEND")));
    // A remote player's hits set nothing.
    hit(remote, enemy);
    EXPECT_FALSE(remote.IsNamedFlagSet(dsSTRID("SHOOT_ENEMY")));

    dsEVENT_MGR::SetVar(mp, dsDATA::FromBool(false));
    gsGetPlayerList().RemoveEntity(&shooter);
    gsGetPlayerList().RemoveEntity(&remote);
    teams.Clear();
}

}   // namespace
