// The game's player health "plr_fireable_dro": the difficulty's health
// factor outside competitive matches and its regeneration delay, the
// custom shield against sourced damage, the AI manager hearing the hits
// that do not kill, the death tips with the cars' killer type, the script
// functions, and the registration through the co-op registration.
#include "game/coop/plr_fireable_dro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_system.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/world/ws_difficulty.h"
#include "game/coop/dro_coop_registration.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The AI manager of the test: keeps the players it was told were hit.
class FireableDroAi : public aiSYSTEM {
public:
    // Only records the call. Both lists grow together, so the same index in each describes one
    // hit.
    void OnPlayerHit(iaIACTOR* player, const dmgSIMPLE_DAMAGE& hit) override
    {
        players.push_back(player);
        amounts.push_back(hit.amount);
    }
    std::vector<iaIACTOR*> players;
    std::vector<float> amounts;
};

// Keeps a running level with the player health and game info properties registered, starting as
// single player. Player and Killer make entities with those properties, and the description lists
// hold a reference to each description for as long as the fixture lives. Since a player takes its
// health factor during Init, a test sets the difficulty and the match variables before it calls
// Player.
class PlrFireableDro : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager is global and may already exist. The fixture destroys it only if it
        // was the one to create it.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        ASSERT_TRUE(coopDamageDeathRegistration());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        apSetState(APP_LEVEL_RUNNING);
        gsFRAME_STATE::SetCurrentMode(0);
        gsGetPlayerList().Clear();
        SetVar("IsCoop", false);
        SetVar("IsMP", false);
    }
    void TearDown() override
    {
        // A test that leaves early through an ASSERT skips its own reset, and its AI manager lived
        // on its stack, so the global pointer is cleared here too.
        aiSetSystem(nullptr);
        // This also runs after tests that never created a difficulty system.
        wsReleaseDifficultySystem();
        gsGetPlayerList().Clear();
        apClearState(APP_LEVEL_RUNNING);
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    static void SetVar(const char* name, bool on)
    {
        const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
        ASSERT_GE(index, 0);
        dsEVENT_MGR::SetVar(index, dsDATA::FromBool(on));
    }
    // The difficulty system at its level 1 with these tables ("diffMap",
    // "coopDiffMap"; an empty text: none, every answer 1.0).
    void Difficulty(const char* tables)
    {
        ASSERT_TRUE(wsCreateDifficultySystem());
        wsDIFFICULTY_SYS* system = wsGetDifficultySystem();
        ASSERT_NE(system, nullptr);
        // Stops before any table is declared, which leaves a system that exists but has nothing to
        // look up. That differs from having no system at all, as the regeneration test shows.
        if (!*tables)
            return;
        // The system hands out its description as const; the cast lets the test fill in the tables
        // in place.
        auto* desc = const_cast<wsDIFFICULTY_DESC*>(system->GetDifficultyDesc());
        ASSERT_NE(desc, nullptr);
        desc->DeclareFields(Section(tables), "test");
        // Level 1 selects the second entry of a table, so [1 1.5 2] answers 1.5 and a table needs
        // at least two levels.
        ASSERT_GT(desc->GetLevelCount(), 1);
    }
    // A started player with 100 health from the keys given.
    plrFIREABLE_DRO* Player(const char* name, const char* keys = "")
    {
        entENTITY* owner = StartEntity("entity", name);
        EXPECT_NE(owner, nullptr);
        if (!owner)
            return nullptr;
        auto* desc = new plrFIREABLE_DRO_DESC();
        m_descs.emplace_back(desc);
        // Set before the keys are read, so a key in the text can still replace it.
        desc->baseHealth = 100.0f;
        desc->ReadParams(Section(keys), "test");
        auto* health = new plrFIREABLE_DRO();
        health->SetDesc(desc);
        // The container takes ownership of the property, so the pointer returned to the test must
        // not be deleted.
        owner->GetContainer()->AppendPlain(health);
        health->Attach(owner, propCREATE_CONTEXT());
        // Init is where the difficulty's factor goes into the health; a difficulty system created
        // later would not change this player.
        EXPECT_TRUE(health->Init());
        return health;
    }
    // A started entity whose game info has the killer type.
    entENTITY* Killer(const char* name, const char* killerType)
    {
        entENTITY* killer = StartEntity("entity", name);
        EXPECT_NE(killer, nullptr);
        if (!killer)
            return nullptr;
        auto* desc = new propGAME_INFO_DESC();
        // The type is set directly instead of through a key, so its exact spelling and case reach
        // the comparison.
        desc->killerType = dsSTRING(killerType);
        m_infoDescs.emplace_back(desc);
        auto* info = new propGAME_INFO();
        info->SetDesc(desc);
        killer->GetContainer()->AppendPlain(info);
        info->Attach(killer, propCREATE_CONTEXT());
        return killer;
    }
    // The shooter comes before the sender. Leaving out both gives damage without a source, such as
    // a fall.
    static dmgSIMPLE_DAMAGE Damage(float amount, iaIACTOR* shooter = nullptr, iaIACTOR* sender = nullptr)
    {
        dmgSIMPLE_DAMAGE damage{dmgDAMAGE(nullptr, amount)};
        damage.shooter.Set(shooter);
        damage.sender.Set(sender);
        return damage;
    }

    std::vector<dsREF_PTR<plrFIREABLE_DRO_DESC>> m_descs;
    std::vector<dsREF_PTR<propGAME_INFO_DESC>> m_infoDescs;
    bool m_ownEvents = false;
};

TEST_F(PlrFireableDro, TheHealthFactorAppliesOutsideCompetitiveMatchesOnly)
{
    struct ROW {
        const char* tables;   // null: no difficulty system
        bool mp;
        bool coop;
        float health;
    };
    // The rows without a table come first: the class keeps what a row reads.
    const ROW rows[] = {
        {"", false, false, 100.0f},                                                    // no table: 1.0
        {nullptr, false, false, 100.0f},                                               // no difficulty system
        {"diffMap { plrHealth { values = [1 1.5 2] } }\n", false, false, 150.0f},      // single player
        {"coopDiffMap { plrHealth { values = [1 1.25 2] } }\n", true, true, 125.0f},   // co-op
        {"diffMap { plrHealth { values = [1 1.5 2] } }\n", true, false, 100.0f},       // competitive: unscaled
        {"diffMap { plrHealth { values = [1 1 1] } }\n", false, false, 100.0f},
        {"diffMap { plrHealth { values = [1 0 1] } }\n", false, false, 100.0f},   // below 1e-6: unchanged
        {"diffMap { plrHealth { values = [1 -2 1] } }\n", false, false, 100.0f},
    };
    int i = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(i);
        // Drops the previous row's system first, so a row with null tables really runs without
        // one.
        wsReleaseDifficultySystem();
        if (row.tables)
            Difficulty(row.tables);
        SetVar("IsMP", row.mp);
        SetVar("IsCoop", row.coop);
        // A new player for each row, because the factor is applied once, when the player is made.
        // The index keeps the entity names distinct.
        plrFIREABLE_DRO* health = Player(("player_" + std::to_string(i++)).c_str());
        ASSERT_NE(health, nullptr);
        EXPECT_NEAR(health->GetHealthAbs(), row.health, 1e-3f);
        // The maximum is scaled along with the current health, 100 * 1.5 = 150, while the base
        // health stays at the description's 100.
        EXPECT_NEAR(health->GetMaxHealth(), row.health, 1e-3f);
        EXPECT_FLOAT_EQ(health->GetBaseHealth(), 100.0f);
    }
}

TEST_F(PlrFireableDro, TheRegenerationDelayIsTheDifficultysOrElseTheClasssKey)
{
    // The delay is what regeneration waits for: 1 s from the neutral answer
    // of a difficulty system without a table, not the key's 4 s.
    Difficulty("");
    plrFIREABLE_DRO* health = Player("waiting", "timeBeginRegen = 4\n");
    ASSERT_NE(health, nullptr);
    health->ApplyDamage(Damage(10.0f));
    // Four frames of 0.25 s add up to exactly the delay of 1 s and must not heal yet; the fifth
    // goes past it. With the key's 4 s the fifth frame would still be waiting.
    gsFRAME_STATE::SetFrameTime(0.25f);
    for (int frame = 0; frame < 4; ++frame)
        health->Update();
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 90.0f);
    health->Update();
    EXPECT_GT(health->GetHealthAbs(), 90.0f);

    struct ROW {
        const char* tables;
        float delay;
    };
    // The rows without a table come first: the class keeps what a row reads.
    const ROW rows[] = {
        {"", 1.0f},        // no table: the neutral answer
        {nullptr, 4.0f},   // no difficulty system: the key
        {"diffMap { timeBeginRegen { values = [1 3.5 1] } }\n", 3.5f},
        {"diffMap { timeBeginRegen { values = [1 0 1] } }\n", 4.0f},   // 0: the key
    };
    int i = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(i);
        wsReleaseDifficultySystem();
        if (row.tables)
            Difficulty(row.tables);
        plrFIREABLE_DRO* player = Player(("player_" + std::to_string(i++)).c_str(), "timeBeginRegen = 4\n");
        ASSERT_NE(player, nullptr);
        // An answer of 0 from the table counts as no answer, so the last row falls back to the
        // key's 4 s.
        EXPECT_NEAR(player->GetRegenDelay(), row.delay, 1e-5f);
    }
}

TEST_F(PlrFireableDro, TheCustomShieldIgnoresSourcedDamageOnlyAndEndsWithDeath)
{
    plrFIREABLE_DRO* health = Player("player_1");
    entENTITY* enemy = StartEntity("entity", "enemy");
    ASSERT_NE(enemy, nullptr);
    health->SetCustomShieldInvulnerable(true);
    // The shield has to stop damage with only a shooter and damage with only a sender, so either
    // one alone makes a source.
    health->ApplyDamage(Damage(10.0f, enemy, nullptr));
    health->ApplyDamage(Damage(10.0f, nullptr, enemy));
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 100.0f);
    // A sender known only by its network id still counts as a source.
    dmgSIMPLE_DAMAGE remote = Damage(10.0f);
    // The sender pointer stays null here, so looking at the pointers alone would let this damage
    // through.
    remote.senderId = 7;
    health->ApplyDamage(remote);
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 100.0f);
    // Falling: no shooter, no sender.
    health->ApplyDamage(Damage(30.0f));
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 70.0f);
    // Damage that gets past the shield doesn't use it up; death is what ends it. The next hit of
    // 100 exceeds the 70 left and has no source, so it kills.
    EXPECT_TRUE(health->IsCustomShieldInvulnerable());
    health->ApplyDamage(Damage(100.0f));
    EXPECT_TRUE(health->IsDead());
    EXPECT_FALSE(health->IsCustomShieldInvulnerable());
    // Without the shield sourced damage applies.
    plrFIREABLE_DRO* other = Player("player_2");
    other->ApplyDamage(Damage(10.0f, enemy, enemy));
    EXPECT_FLOAT_EQ(other->GetHealthAbs(), 90.0f);
}

TEST_F(PlrFireableDro, TheAiManagerHearsEveryHitThatDoesNotKill)
{
    plrFIREABLE_DRO* health = Player("player_1");
    // No AI manager: the hit still applies.
    health->ApplyDamage(Damage(10.0f));
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 90.0f);
    FireableDroAi ai;
    aiSetSystem(&ai);
    health->ApplyDamage(Damage(20.0f));
    ASSERT_EQ(ai.players.size(), 1u);
    // The actor reported is the entity that owns the property, not the property itself.
    EXPECT_EQ(ai.players[0], health->GetOwner());
    EXPECT_FLOAT_EQ(ai.amounts[0], 20.0f);
    // Through the whole hit path too.
    health->TakeDamage(dmgDAMAGE(nullptr, 5.0f));
    // TakeDamage leads to the same report as ApplyDamage, and the count rises by exactly one, so a
    // hit isn't told twice on the longer path.
    EXPECT_EQ(ai.players.size(), 2u);
    // The killing hit, and hits on the dead, are not told.
    health->ApplyDamage(Damage(500.0f));
    EXPECT_TRUE(health->IsDead());
    health->ApplyDamage(Damage(5.0f));
    EXPECT_EQ(ai.players.size(), 2u);
    // The manager is a local variable, so the global pointer must be cleared before the function
    // returns.
    aiSetSystem(nullptr);
}

TEST_F(PlrFireableDro, OnlyTheExactCarKillerTypeDefinesTheCarsTipWhichOutlivesDeath)
{
    plrFIREABLE_DRO* health = Player("player_1");
    // An empty string may give a null pointer here, and EXPECT_STREQ treats null and "" as
    // different, so null is turned into "" first.
    EXPECT_STREQ(health->GetComplicatedDeathTip().CStr() ? health->GetComplicatedDeathTip().CStr() : "", "");
    entENTITY* soldier = StartEntity("entity", "soldier");   // no game info
    struct ROW {
        iaIACTOR* shooter;
        iaIACTOR* sender;
        bool defined;
    };
    // Made ahead of the rows because it serves twice: as a sender, which must not count, and as
    // the shooter, which must.
    entENTITY* car = Killer("car", "car_explosive");
    // The matching row has to come last. Once a tip is defined, a damage that doesn't match leaves
    // it there, so the rows after it could no longer expect an empty tip. "Car_Explosive" shows
    // that the comparison respects case.
    const ROW rows[] = {
        {nullptr, nullptr, false},
        {soldier, nullptr, false},
        {Killer("shouting_car", "Car_Explosive"), nullptr, false},
        {Killer("grunt", "soldier"), nullptr, false},
        {nullptr, car, false},   // the sender does not count
        {car, nullptr, true},
    };
    int i = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(i++);
        const bool defined = health->DefineComplicatedDeathTip(Damage(100.0f, row.shooter, row.sender));
        EXPECT_EQ(defined, row.defined);
        EXPECT_STREQ(health->GetComplicatedDeathTip().CStr() ? health->GetComplicatedDeathTip().CStr() : "",
                     row.defined ? "UI_DEATH_HINT_CARS" : "");
    }
    // The killing hit carries the car again, so the tip has to be readable once the player is
    // dead.
    health->ApplyDamage(Damage(100.0f, car, car));
    EXPECT_TRUE(health->IsDead());
    EXPECT_STREQ(health->GetComplicatedDeathTip().CStr(), "UI_DEATH_HINT_CARS");
    // A later non-matching definition leaves it.
    EXPECT_FALSE(health->DefineComplicatedDeathTip(Damage(1.0f, soldier)));
    EXPECT_STREQ(health->GetComplicatedDeathTip().CStr(), "UI_DEATH_HINT_CARS");
}

TEST_F(PlrFireableDro, TheKillerClassNameIsTheSendersInstanceName)
{
    entENTITY* sender = StartEntity("entity", "car_07");
    ASSERT_NE(sender, nullptr);
    EXPECT_STREQ(plrFIREABLE_DRO::GetKillerClassName(Damage(1.0f, nullptr, sender)).CStr(), "car_07");
    // The same entity passed as the shooter gives no name, the reverse of the death tip, where
    // only the shooter counts.
    const dsSTRING none = plrFIREABLE_DRO::GetKillerClassName(Damage(1.0f, sender, nullptr));
    EXPECT_TRUE(none.CStr() == nullptr || *none.CStr() == '\0') << "the shooter does not count";
}

TEST_F(PlrFireableDro, TheScriptFunctionsActOnTheTreesPropertyAndNeedTheirArgument)
{
    plrFIREABLE_DRO* health = Player("player_1");
    entENTITY* car = Killer("car_12", "car_explosive");
    auto* desc = const_cast<plrFIREABLE_DESC*>(health->PlayerDesc());
    const sslCLASS_REF cls = sys->CreateClass(sslCLASS_REF());
    ASSERT_NE(desc->RegisterNatives(cls), 0);
    // The pointer goes through void*, which loses its type, so it must start as exactly the type
    // expected on the other side: the owner entity if the class is shared with it, otherwise the
    // propBASE part of the property.
    void* native = desc->SharesOwnerClass() ? static_cast<void*>(health->GetOwner())
                                            : static_cast<void*>(static_cast<propBASE*>(health));
    const sslOBJ_REF self = sys->CreateObject(cls, "player_script", native);
    // Calls a registered function the way a script would: it finds the member by name and runs its
    // callback with the given number of arguments. With a count of 0 the argument pointer is null.
    // A missing callback is reported and gives an empty result instead of a crash.
    const auto call = [&](const char* name, int count, dsDATA argument) {
        dsDATA result;
        const int index = cls->FindMember(dsSTRID(name));
        EXPECT_GE(index, 0) << name;
        const sslMEMBER* member = index >= 0 ? cls->GetMember(index) : nullptr;
        EXPECT_TRUE(member && member->cbFunc && member->cbFunc->staticCallback) << name;
        if (!member || !member->cbFunc || !member->cbFunc->staticCallback)
            return result;
        // Cleared before the call, so a message found afterwards comes from this call and not from
        // an earlier one.
        ds_data_call::ClearLastDiagnostic();
        member->cbFunc->staticCallback(count, count ? &argument : nullptr, self, &result, sslOBJ_REF());
        return result;
    };
    EXPECT_STREQ(call("GetComplicatedDeathTip", 0, dsDATA()).AsString().CStr(), "");
    call("SetCustomShieldInvulnerable", 1, dsDATA::FromBool(true));
    EXPECT_TRUE(health->IsCustomShieldInvulnerable());
    // A float is no damage value, so the function answers false and the tip stays undefined until
    // the next call passes a real one.
    EXPECT_FALSE(call("DefineComplicatedDeathTip", 1, dsDATA::FromFloat(3.0f)).AsBool()) << "no damage";
    EXPECT_TRUE(call("DefineComplicatedDeathTip", 1, dmgMakeSimpleDamageValue(Damage(1.0f, car))).AsBool());
    EXPECT_STREQ(call("GetComplicatedDeathTip", 0, dsDATA()).AsString().CStr(), "UI_DEATH_HINT_CARS");
    EXPECT_STREQ(call("GetKillerClassName", 1, dmgMakeSimpleDamageValue(Damage(1.0f, nullptr, car))).AsString().CStr(),
                 "car_12");
    for (const char* name : {"SetCustomShieldInvulnerable", "DefineComplicatedDeathTip", "GetKillerClassName"}) {
        call(name, 0, dsDATA());
        EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 1 expected") << name;
    }
    // The call without an argument was refused before it touched the shield, which is still on
    // from the earlier call.
    EXPECT_TRUE(health->IsCustomShieldInvulnerable());
    sys->RemoveObject(self);
}

TEST_F(PlrFireableDro, IsAPlayerHealthRegisteredOnceUnderIt)
{
    BRAND_KIND* brand = propGetBrand();
    ASSERT_NE(brand->FindDesc("plr_fireable_dro"), nullptr);
    EXPECT_TRUE(coopDamageDeathRegistration()) << "a second run finds it there";
    plrFIREABLE_DRO* health = Player("player_1");
    // The general lookup and the one for this class find the same property, so code that knows
    // only the general player health works with it as well.
    EXPECT_EQ(plrFindFireable(health->GetOwner()), health);
    EXPECT_EQ(plrFindFireableDro(health->GetOwner()), health);
    EXPECT_EQ(plrFindFireableDro(nullptr), nullptr);
}

}   // namespace
