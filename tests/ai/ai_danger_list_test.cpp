// The danger list: the notices to units in range (team relation, one
// danger at a time, the range inclusive), the removals and look-ups, the
// grenade cost, the rocket alarm, the victims and the dump.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_global_table_support.h"

namespace {

class AiDangerList : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        gsTEAMS::Get().Clear();
        for (const char* team : {"RED", "BLUE", "GREEN"})
            gsTEAMS::Get().AddTeam(dsSTRID(team));
        gsTEAMS::Get().SetRelation(dsSTRID("RED"), dsSTRID("BLUE"), gsTEAM_ENEMY);
        gsTEAMS::Get().SetRelation(dsSTRID("GREEN"), dsSTRID("BLUE"), gsTEAM_FRIEND);
        Derive("raider", "entity", "properties {\n info { type = \"game_info\"; teamID = \"RED\" }\n}\n");
        Derive("friend", "entity", "properties {\n info { type = \"game_info\"; teamID = \"GREEN\" }\n}\n");
        Derive("guard", "ai_brain",
               "subsystems { perc = \"FULL\" }\n"
               "abilities { abilGrenadeAvoidance = 1 }\n"
               "perception { grAvoidRadius = [3]\n radAvoidBonfire = 2\n radAvoidBomb = 4 }\n"
               "properties {\n info { type = \"game_info\" }\n}\n");
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        m_system.dangers.Clear();
        for (aiUNIT* unit : m_units)
            unit->GetSubsystems().Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        gsTEAMS::Get().Clear();
        EntityTest::TearDown();
    }

    aiDANGER_LIST& List() { return m_system.dangers; }

    // A guard of the team BLUE at the point, recorded in the registry.
    aiUNIT* Guard(const char* name, const m3dV& at)
    {
        auto* unit = dynamic_cast<aiUNIT*>(StartEntity("guard", name));
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return nullptr;
        if (propGetGameInfo(unit))
            propGetGameInfo(unit)->SetTeam(dsSTRID("BLUE"));
        unit->InitSubsystems();
        unit->SetPosition(at);
        m_system.GetTargets().Acquire(unit);
        m_units.push_back(unit);
        return unit;
    }
    // An entity of the class whose instance stands at the point.
    entENTITY* Object(const char* cls, const char* name, const m3dV& at)
    {
        entENTITY* entity = StartEntity(cls, name);
        EXPECT_NE(entity, nullptr);
        if (entity)
            entity->GetInstance()->SetPosition(at);
        return entity;
    }
    static const aiDANGER_RECORD& Danger(const aiUNIT* unit)
    {
        return dynamic_cast<const aiPERCEPTION*>(unit->GetSubsystems().perc.Get())->GetDanger();
    }
    // The danger map's point of the object after an update (its box centre).
    m3dV CentreOf(entENTITY* entity)
    {
        m3dV centre;
        entity->GetInstance()->GetOBox().GetCenter(centre);
        return centre;
    }

    aiSYSTEM m_system;
    std::vector<aiUNIT*> m_units;
};

TEST_F(AiDangerList, GrenadesReachEnemiesOfTheThrowersTeamOrEveryoneWithoutOne)
{
    aiUNIT* a = Guard("a", {0.0f, 0.0f, 0.0f});
    entENTITY* raider = Object("raider", "raider", {50.0f, 0.0f, 0.0f});
    entENTITY* mate = Object("friend", "mate", {60.0f, 0.0f, 0.0f});
    entENTITY* grenade = Object("entity", "grenade", {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(a && raider && mate && grenade);

    // A friend's grenade: no notice.
    List().AddGrenade(mate, grenade, {}, {});
    List().Update();
    EXPECT_EQ(Danger(a).kind, aiDANGER_NONE);
    List().RemoveGrenade(grenade);

    // An enemy's grenade: the notice.
    List().AddGrenade(raider, grenade, {}, {});
    List().Update();
    EXPECT_EQ(Danger(a).kind, aiDANGER_GRENADE);
    EXPECT_EQ(Danger(a).objectId, grenade->GetHandle());
    // Its end reaches the unit: the danger is gone.
    List().RemoveGrenade(grenade);
    EXPECT_EQ(Danger(a).kind, aiDANGER_NONE);
    EXPECT_TRUE(List().GetGrenades().IsEmpty());

    // Without a thrower (no team) it reaches every unit in range.
    aiUNIT* b = Guard("b", {1.0f, 0.0f, 0.0f});
    List().AddGrenade(nullptr, grenade, {}, {});
    List().Update();
    EXPECT_EQ(Danger(a).kind, aiDANGER_GRENADE);
    EXPECT_EQ(Danger(b).kind, aiDANGER_GRENADE);
}

TEST_F(AiDangerList, OneDangerAtATimeAndTheRangeIsInclusive)
{
    entENTITY* grenade = Object("entity", "grenade", {0.0f, 0.0f, 0.0f});
    entENTITY* fire = Object("entity", "fire", {100.0f, 0.0f, 0.0f});
    ASSERT_TRUE(grenade && fire);
    List().AddGrenade(nullptr, grenade, {}, {});
    List().AddFire(fire, false);
    List().Update();   // the positions: the boxes' centres
    const m3dV g = CentreOf(grenade);
    const m3dV f = CentreOf(fire);
    EXPECT_NEAR(List().GetGrenades()[0].position.x, g.x, 1e-4f);

    // Exactly at the grenade radius (3) and at the fire's (2); a little beyond.
    aiUNIT* atGrenade = Guard("at_g", g + m3dV{3.0f, 0.0f, 0.0f});
    aiUNIT* beyondGrenade = Guard("beyond_g", g + m3dV{0.0f, 0.0f, 3.01f});
    aiUNIT* atFire = Guard("at_f", f + m3dV{0.0f, 0.0f, -2.0f});
    aiUNIT* beyondFire = Guard("beyond_f", f + m3dV{2.01f, 0.0f, 0.0f});
    ASSERT_TRUE(atGrenade && beyondGrenade && atFire && beyondFire);
    List().Update();
    EXPECT_EQ(Danger(atGrenade).kind, aiDANGER_GRENADE);
    EXPECT_EQ(Danger(beyondGrenade).kind, aiDANGER_NONE);
    EXPECT_EQ(Danger(atFire).kind, aiDANGER_BONFIRE);
    EXPECT_EQ(Danger(beyondFire).kind, aiDANGER_NONE);

    // A unit with a danger pending takes no other, even a nearer one.
    atGrenade->SetPosition(f);
    List().Update();
    EXPECT_EQ(Danger(atGrenade).kind, aiDANGER_GRENADE);
    // Grenades come first: a unit in range of both hears of the grenade.
    beyondGrenade->SetPosition(g);
    List().AddFire(grenade, true);
    List().Update();
    EXPECT_EQ(Danger(beyondGrenade).kind, aiDANGER_GRENADE);
}

// A row of units longer than the scan's blocks (the distance marks are
// tested several at a time, then read 8 at a time): exactly the units in
// range are told, wherever they fall in a block, and a unit that already
// holds a danger keeps it.
TEST_F(AiDangerList, EveryUnitInRangeOfALongRowIsTold)
{
    entENTITY* grenade = Object("entity", "grenade", {-100.0f, 0.0f, 0.0f});
    entENTITY* fire = Object("entity", "fire", {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(grenade && fire);
    List().AddFire(fire, false);
    List().Update();
    const m3dV f = CentreOf(fire);
    // 21 units 0.5 apart across the fire; the fire's range is 2 (inclusive).
    std::vector<aiUNIT*> row;
    for (int i = 0; i < 21; ++i) {
        const std::string name = "row" + std::to_string(i);
        row.push_back(Guard(name.c_str(), f + m3dV{float(i - 10) * 0.5f, 0.0f, 0.0f}));
        ASSERT_NE(row.back(), nullptr);
    }
    // One unit in range hears of a grenade first (its own danger).
    const m3dV g = CentreOf(grenade);
    row[9]->SetPosition(g);
    List().AddGrenade(nullptr, grenade, {}, {});
    List().Update();
    row[9]->SetPosition(f + m3dV{-0.5f, 0.0f, 0.0f});
    List().Update();
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const float offset = std::fabs(float(i - 10) * 0.5f);
        const int32_t want = i == 9 ? aiDANGER_GRENADE : offset <= 2.0f ? aiDANGER_BONFIRE : aiDANGER_NONE;
        EXPECT_EQ(Danger(row[size_t(i)]).kind, want);
    }
}

TEST_F(AiDangerList, FiresAndBombsCountEveryAnnouncementAndTheirRemovalDropsAll)
{
    entENTITY* fire = Object("entity", "fire", {0.0f, 0.0f, 0.0f});
    entENTITY* bomb = Object("entity", "bomb", {10.0f, 0.0f, 0.0f});
    ASSERT_TRUE(fire && bomb);
    List().AddFire(fire, false);
    List().AddFire(fire, true);
    List().AddFire(nullptr, true);   // nothing
    EXPECT_EQ(List().GetFires().Count(), 2);
    EXPECT_TRUE(List().IsFireListed(fire));
    EXPECT_NE(List().FindFire(fire->GetHandle()), nullptr);
    EXPECT_EQ(List().FindDanger(fire->GetHandle()), List().FindFire(fire->GetHandle()));
    List().RemoveFire(fire);
    EXPECT_TRUE(List().GetFires().IsEmpty());
    EXPECT_FALSE(List().IsFireListed(fire));
    List().RemoveFire(fire);   // not listed: nothing changes

    List().AddBomb(bomb, 5.0f);
    List().Update();
    EXPECT_FLOAT_EQ(List().GetBombs()[0].time, 5.0f);
    const m3dV centre = CentreOf(bomb);
    // 2.5 away from the bomb; a point on it steps up; another id: unchanged.
    const m3dV away = List().AwayFromBomb(bomb->GetHandle(), centre + m3dV{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(away.x, centre.x + 3.5f, 1e-4f);
    const m3dV up = List().AwayFromBomb(bomb->GetHandle(), centre);
    EXPECT_NEAR(up.y, centre.y + 2.5f, 1e-4f);
    const m3dV same = List().AwayFromBomb(fire->GetHandle(), {1.0f, 2.0f, 3.0f});
    EXPECT_FLOAT_EQ(same.z, 3.0f);

    // A bomb's notice within "radAvoidBomb".
    aiUNIT* unit = Guard("u", centre + m3dV{0.0f, 0.0f, 4.0f});
    List().Update();
    EXPECT_EQ(Danger(unit).kind, aiDANGER_TIMED_BOMB);
    List().RemoveBomb(bomb);
    EXPECT_EQ(Danger(unit).kind, aiDANGER_NONE);
}

TEST_F(AiDangerList, GoneObjectsArePassedOverThenDropped)
{
    entENTITY* grenade = Object("entity", "grenade", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(grenade, nullptr);
    const int32_t id = grenade->GetHandle();
    List().AddGrenade(nullptr, grenade, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f});
    ASSERT_NE(List().FindGrenade(id), nullptr);
    EXPECT_FLOAT_EQ(List().FindGrenade(id)->throwerPoint.y, 5.0f);
    iaMANAGER::Get().RemoveObject(grenade, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(List().FindGrenade(id), nullptr);
    EXPECT_EQ(List().GetGrenades().Count(), 1);
    List().Update();
    EXPECT_TRUE(List().GetGrenades().IsEmpty());
}

TEST_F(AiDangerList, GrenadeCostByDistance)
{
    EXPECT_EQ(List().GrenadeCost({0.0f, 0.0f, 0.0f}), 0.0f);
    entENTITY* grenade = Object("entity", "grenade", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(grenade, nullptr);
    List().AddGrenade(nullptr, grenade, {}, {});
    List().Update();
    const m3dV at = List().GetGrenades()[0].position;
    struct CASE {
        float distance;
        float cost;
    };
    for (const CASE& c :
         {CASE{2.0f, 20.0f / 2.000001f + (7.0f - 2.000001f) * 50.0f}, CASE{8.0f, 20.0f / 8.0f}, CASE{20.0f, 1.0f}})
        EXPECT_NEAR(List().GrenadeCost(at + m3dV{0.0f, c.distance, 0.0f}), c.cost, 1e-3f) << c.distance;
    EXPECT_NEAR(List().GrenadeCost(at + m3dV{2.0f, 0.0f, 0.0f}), 260.0f, 0.01f);
}

iaIACTOR* gTestRocketOwner = nullptr;
iaIACTOR* TestRocketOwner(const iaIACTOR*) { return gTestRocketOwner; }

TEST_F(AiDangerList, OnlyALocalPlayersRocketStartsTheAlarm)
{
    entENTITY* rocket = Object("entity", "rocket", {0.0f, 0.0f, 0.0f});
    aiUNIT* shooter = Guard("shooter", {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(rocket && shooter);
    // Without the rocket test nothing is a rocket.
    List().NoticeFlyingRocket(rocket);
    EXPECT_EQ(List().GetRocketAlarm(), 0);
    aiSetRocketOwnerTest(&TestRocketOwner);
    // A rocket of an AI unit leaves the alarm.
    gTestRocketOwner = shooter;
    List().NoticeFlyingRocket(rocket);
    EXPECT_EQ(List().GetRocketAlarm(), 0);

    // A local player's: 2, then 1, then 0 over two updates.
    gsPLAYER_LIST& players = gsGetPlayerList();
    const int32_t slot = players.AddEntity(rocket, sslOBJ_REF(), true);
    ASSERT_GE(slot, 0);
    gTestRocketOwner = rocket;
    List().NoticeFlyingRocket(rocket);
    EXPECT_EQ(List().GetRocketAlarm(), 2);
    List().Update();
    EXPECT_EQ(List().GetRocketAlarm(), 1);
    List().Update();
    EXPECT_EQ(List().GetRocketAlarm(), 0);
    List().Update();
    EXPECT_EQ(List().GetRocketAlarm(), 0);
    players.RemoveEntity(rocket);
    aiSetRocketOwnerTest(nullptr);
    gTestRocketOwner = nullptr;
}

TEST_F(AiDangerList, VictimsHoldOneReferenceUntilTheyLeave)
{
    entENTITY* raider = Object("raider", "raider", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(raider, nullptr);
    EXPECT_FALSE(List().AddVictim(raider));   // no record in the registry
    m_system.GetTargets().Acquire(raider);
    const int32_t at = m_system.GetTargets().Find(raider);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(List().AddVictim(raider));
    EXPECT_FALSE(List().AddVictim(raider));   // listed once
    EXPECT_EQ(m_system.GetTargets().GetEntries()[at].count, 2);
    const aiTARGET* record = m_system.GetTargets().GetRecord(raider);
    EXPECT_TRUE(List().IsVictim(record));
    List().RemoveVictim(record);
    EXPECT_FALSE(List().IsVictim(record));
    EXPECT_EQ(m_system.GetTargets().GetEntries()[at].count, 1);

    // A victim out of cover leaves at the next update.
    EXPECT_TRUE(List().AddVictim(raider));
    List().Update();
    EXPECT_EQ(List().CountVictims(), 0);
    EXPECT_EQ(m_system.GetTargets().GetEntries()[at].count, 1);
}

TEST_F(AiDangerList, TheDumpListsEachKindAndTheVictims)
{
    entENTITY* raider = Object("raider", "raider", {0.0f, 0.0f, 0.0f});
    entENTITY* grenade = Object("entity", "gren", {0.0f, 0.0f, 0.0f});
    entENTITY* fire = Object("entity", "fire", {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(raider && grenade && fire);
    List().AddGrenade(raider, grenade, {}, {});
    List().AddFire(fire, false);
    m_system.GetTargets().Acquire(raider);
    List().AddVictim(raider);
    dsSTRING text;
    List().Dump(text);
    EXPECT_STREQ(text.CStr(),
                 "Grenades: 1 [gren(raider), ]\r\n\tFires: 1 [fire, ]\r\n\tBombs: 0 []\r\n\tvictims: [raider, ]");
}

TEST_F(AiDangerList, AnUngroupedUnitMayThrowAtAValidEnemy)
{
    aiUNIT* unit = Guard("thrower", {0.0f, 0.0f, 0.0f});
    entENTITY* raider = Object("raider", "raider", {5.0f, 0.0f, 0.0f});
    ASSERT_TRUE(unit && raider);
    EXPECT_FALSE(List().MayThrowGrenade(nullptr));
    EXPECT_FALSE(List().MayThrowGrenade(unit));   // no enemy
    m_system.GetTargets().Acquire(raider);
    ASSERT_TRUE(unit->SetEnemy("raider"));
    ASSERT_EQ(unit->GetEnemy(), raider);
    EXPECT_TRUE(List().MayThrowGrenade(unit));
}

// The listeners hear of fire and grenade removals, not of bombs.
class DANGER_LISTENER_LOG : public aiDANGER_LISTENER {
public:
    void OnDangerRemoved(iaIACTOR* object) override { removed.push_back(object); }
    std::vector<iaIACTOR*> removed;
};

TEST_F(AiDangerList, ListenersHearOfFireAndGrenadeRemovals)
{
    entENTITY* object = Object("entity", "thing", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(object, nullptr);
    DANGER_LISTENER_LOG listener;
    List().AddListener(&listener);
    List().AddListener(&listener);   // once
    List().RemoveGrenade(object);
    List().RemoveFire(object);
    List().RemoveBomb(object);
    EXPECT_EQ(listener.removed, (std::vector<iaIACTOR*>{object, object}));
    List().RemoveListener(&listener);
    List().RemoveFire(object);
    EXPECT_EQ(listener.removed.size(), 2u);
}

// The global script functions announce and end dangers; the flying grenade
// goes to the handler the game installs.
aiDANGER_LIST* gHandledList = nullptr;
iaIACTOR* gHandledGrenade = nullptr;
void HandleFlyingGrenade(aiDANGER_LIST& list, iaIACTOR* grenade)
{
    gHandledList = &list;
    gHandledGrenade = grenade;
}

TEST_F(AiDangerList, ScriptsAnnounceAndEndDangers)
{
    aiSYSTEM* system = aiGetSystem();
    ASSERT_NE(system, nullptr);
    const ai_test::MANAGER_OBJECT manager(*system);
    ASSERT_FALSE(manager.Get().IsNull());
    entENTITY* fire = Object("entity", "fire", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(fire, nullptr);
    const auto call = [&](const char* name, dsDATA* arguments, int count) {
        EXPECT_TRUE(manager.Call(name, arguments, count, nullptr)) << name;
    };
    dsDATA arguments[2];
    dsDataFromObjectRef(arguments[0], fire->GetSslObj());
    arguments[1].AssignBool(true);
    call("NoticeBonfireInit", arguments, 2);
    ASSERT_EQ(List().GetFires().Count(), 1);
    EXPECT_TRUE(List().GetFires()[0].permanent);
    call("NoticeBonfireTerm", arguments, 1);
    EXPECT_TRUE(List().GetFires().IsEmpty());

    arguments[1].AssignFloat(3.5f);
    call("NoticeTimedBombInit", arguments, 2);
    ASSERT_EQ(List().GetBombs().Count(), 1);
    EXPECT_FLOAT_EQ(List().GetBombs()[0].time, 3.5f);
    call("NoticeTimedBombTerm", arguments, 1);
    EXPECT_TRUE(List().GetBombs().IsEmpty());

    // Without a handler nothing is listed; with one it hears of the grenade.
    call("NoticeFlyingGrenade", arguments, 1);
    EXPECT_TRUE(List().GetGrenades().IsEmpty());
    aiSetFlyingGrenadeHandler(&HandleFlyingGrenade);
    call("NoticeFlyingGrenade", arguments, 1);
    aiSetFlyingGrenadeHandler(nullptr);
    EXPECT_EQ(gHandledList, &List());
    EXPECT_EQ(gHandledGrenade, fire);
    call("NoticeFlyingRocket", arguments, 1);
    EXPECT_EQ(List().GetRocketAlarm(), 0);
}

}   // namespace
