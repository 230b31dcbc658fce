// The AI weapon handler over the weapons of a unit: held weapons and their
// attacks (at most fifty), the chosen weapon, the usable flags, the aim
// value and attack range, the weapon list's events, and the creation hook
// that gives every unit its handler.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/smart/use_usable_prop.h"
#include "engine/wpn/wpn_ai_handler.h"
#include "engine/wpn/wpn_ai_runtime.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_game_info_support.h"

namespace {

class AiWeaponHandler : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        propRegisterFsm();
        wpnRegisterWeapon();
        wpnRegisterListClasses();
        m_unit = std::make_unique<aiUNIT>();
        m_handler = std::make_unique<aiWEAPON_HANDLER>(m_unit.get());
    }
    void TearDown() override
    {
        m_handler.reset();
        m_unit.reset();
        m_guns.clear();
        aiResetObjectServices();
        IaActorTest::TearDown();
    }
    // A weapon item with the attacks; its weapon property.
    wpnWEAPON* Gun(int32_t attacks)
    {
        m_guns.push_back(std::make_unique<iaIACTOR>());
        auto* weapon = dynamic_cast<wpnWEAPON*>(ai_test::GiveProperty(*m_guns.back(), "weapon"));
        for (int32_t i = 0; i < attacks; ++i)
            weapon->GetAttacks().SetAttack(i, wpnATTACK());
        return weapon;
    }
    // The weapon index of each attack record in use.
    std::vector<int32_t> AttackWeapons() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < m_handler->GetAttackCount(); ++i)
            out.push_back(m_handler->GetAttack(i).weapon);
        return out;
    }
    std::vector<bool> Enabled() const
    {
        std::vector<bool> out;
        for (const aiWEAPON_HANDLER::ENTRY& entry : m_handler->GetWeapons())
            out.push_back(entry.enabled);
        return out;
    }

    std::unique_ptr<aiUNIT> m_unit;
    std::unique_ptr<aiWEAPON_HANDLER> m_handler;
    std::vector<std::unique_ptr<iaIACTOR>> m_guns;
};

TEST_F(AiWeaponHandler, HoldsEachWeaponOnceAndAtMostFiftyAttacks)
{
    wpnWEAPON* a = Gun(2);
    EXPECT_TRUE(m_handler->HasNoWeapons());
    EXPECT_TRUE(m_handler->RegisterWeapon(a));
    EXPECT_FALSE(m_handler->RegisterWeapon(a));
    EXPECT_FALSE(m_handler->RegisterWeapon(nullptr));
    EXPECT_EQ(AttackWeapons(), std::vector<int32_t>({0, 0}));
    EXPECT_EQ(m_handler->AttackWeapon(m_handler->GetAttack(0)), a);
    EXPECT_EQ(m_handler->AttackWeapon(m_handler->GetAttack(2)), nullptr);   // a free record
    EXPECT_FALSE(m_handler->IsUnknownWeapon(a));

    // Three more weapons of sixteen attacks: the table fills at fifty.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_handler->RegisterWeapon(Gun(wpnATTACK_LIST::MAX_ATTACKS)));
    EXPECT_EQ(m_handler->GetAttackCount(), 50);
    EXPECT_EQ(m_handler->GetAttack(49).weapon, 3);
    EXPECT_TRUE(m_handler->RegisterWeapon(Gun(1)));   // held, with no room for its attack
    EXPECT_EQ(m_handler->GetAttackCount(), 50);
    EXPECT_EQ(m_handler->GetWeapons().size(), 5u);
    EXPECT_EQ(m_handler->WeaponObjectAt(5), nullptr);
}

TEST_F(AiWeaponHandler, EachHeldWeaponsRuntimeHasTheUnitAsItsUserUntilTheWeaponGoes)
{
    wpnWEAPON* a = Gun(1);
    wpnWEAPON* b = Gun(1);
    ASSERT_TRUE(m_handler->RegisterWeapon(a));
    ASSERT_TRUE(m_handler->RegisterWeapon(b));
    const aiWEAPON_USER& user = m_unit->GetWeaponUser();
    ASSERT_EQ(user.CountRuntimes(), 2);
    EXPECT_EQ(user.GetRuntimes()[0]->GetWeapon(), m_guns[0].get());
    EXPECT_EQ(user.GetRuntimes()[0]->GetUser(), m_unit.get());
    m_handler->RemoveWeaponAt(0);
    ASSERT_EQ(user.CountRuntimes(), 1);
    EXPECT_EQ(user.GetRuntimes()[0]->GetWeapon(), m_guns[1].get());
    m_handler->Term();
    EXPECT_EQ(user.CountRuntimes(), 0);
}

TEST_F(AiWeaponHandler, TheWeaponsMachinesKeepTheMultiStrikeParameters)
{
    wpnAI_MACHINES machines(Gun(1));
    machines.SetIntParam(dsSTRID("multistrike_count"), 3);
    machines.SetFloatParam(dsSTRID("multistrike_time"), 1.5f);
    machines.SetIntParam(dsSTRID("multistrike_count"), 2);
    int32_t count = 0;
    float time = 0.0f;
    EXPECT_TRUE(machines.GetIntParam(dsSTRID("multistrike_count"), count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(machines.GetFloatParam(dsSTRID("multistrike_time"), time));
    EXPECT_FLOAT_EQ(time, 1.5f);
    EXPECT_FALSE(machines.GetFloatParam(dsSTRID("multistrike_pausetime"), time));
    EXPECT_FALSE(machines.IsRunning(1));   // one machine at most
    EXPECT_FALSE(machines.HasFlag(1, dsSTRID("pause")));
}

// The unit's weapon user hears of every weapon held, activated,
// deactivated and gone (its entry stays, off, so its strikes keep their
// weapon numbers).
TEST_F(AiWeaponHandler, TellsTheUnitOfTheWeaponsItHolds)
{
    wpnWEAPON* a = Gun(1);
    wpnWEAPON* b = Gun(1);
    const aiWEAPON_USER& user = m_unit->GetWeaponUser();
    ASSERT_TRUE(m_handler->RegisterWeapon(a));
    ASSERT_TRUE(m_handler->RegisterWeapon(b));
    ASSERT_EQ(user.GetWeapons().Count(), 2);
    EXPECT_EQ(user.FindWeapon(a->GetOwner()), 0);
    EXPECT_EQ(user.FindWeapon(b->GetOwner()), 1);
    EXPECT_TRUE(user.GetWeapons()[0].enabled);

    m_handler->OnActivated(a, false);
    EXPECT_FALSE(user.GetWeapons()[0].enabled);
    m_handler->OnActivated(a, true);
    EXPECT_TRUE(user.GetWeapons()[0].enabled);
    m_handler->OnDeleted(a);
    EXPECT_FALSE(user.GetWeapons()[0].enabled);
    EXPECT_TRUE(user.GetWeapons()[1].enabled);
    EXPECT_EQ(user.GetWeapons().Count(), 2);
    ASSERT_TRUE(m_handler->RegisterWeapon(a));   // held again: on again, the same entry
    EXPECT_TRUE(user.GetWeapons()[0].enabled);
    EXPECT_EQ(user.GetWeapons().Count(), 2);
}

// A weapon's mode is its usage description's aim check, 1 without one; an
// attack's is that of the first strike drawing on it, else 4 (the
// weapon's). The uniform mode holds while every attack agrees.
TEST_F(AiWeaponHandler, TheAttackModesComeFromTheWeaponsUsage)
{
    ASSERT_TRUE(propRegisterUsable());
    ASSERT_TRUE(aiRegisterWpnUsable());
    struct CASE {
        const char* strikes;   // the usage's strikes, over attacks 0 and 1
        int32_t weaponMode;
        int32_t modes[2];
        bool uniform;
    };
    const CASE cases[] = {
        {"", 1, {4, 4}, true},
        {"a { atkName = \"atk2\"; typeIsAimedCheck = \"by_body\" }", 0, {4, 1}, false},
        {"a { atkName = \"atk1\"; typeIsAimedCheck = \"by_weapon\" }\n"
         "b { atkName = \"atk1\"; typeIsAimedCheck = \"by_fsm\" }",
         0,
         {0, 4},
         true},
    };
    int32_t n = 0;
    for (const CASE& c : cases) {
        m_handler = std::make_unique<aiWEAPON_HANDLER>(m_unit.get());
        wpnWEAPON* gun = Gun(2);
        if (*c.strikes) {
            const std::string name = "test_usage_" + std::to_string(n++);
            ASSERT_NE(propGetBrand()->DeriveDesc(name.c_str(), "ai_wpn_usable",
                                                 Section((std::string("strikes {\n") + c.strikes + "\n}\n").c_str())),
                      nullptr);
            ASSERT_NE(ai_test::GiveProperty(*m_guns.back(), name.c_str()), nullptr);
        }
        ASSERT_TRUE(m_handler->RegisterWeapon(gun));
        m_handler->RefreshUniformMode();
        EXPECT_EQ(m_handler->GetWeapons()[0].mode, c.weaponMode) << c.strikes;
        EXPECT_EQ(m_handler->GetAttack(0).mode, c.modes[0]) << c.strikes;
        EXPECT_EQ(m_handler->GetAttack(1).mode, c.modes[1]) << c.strikes;
        EXPECT_EQ(m_handler->GetWeapons()[0].uniformMode, c.uniform) << c.strikes;
    }
}

TEST_F(AiWeaponHandler, RemovingAWeaponRenumbersTheAttacksAfterIt)
{
    wpnWEAPON* a = Gun(2);
    wpnWEAPON* b = Gun(1);
    wpnWEAPON* c = Gun(2);
    for (wpnWEAPON* w : {a, b, c})
        m_handler->RegisterWeapon(w);
    EXPECT_EQ(AttackWeapons(), std::vector<int32_t>({0, 0, 1, 2, 2}));
    m_handler->RemoveWeaponAt(1);
    EXPECT_EQ(AttackWeapons(), std::vector<int32_t>({0, 0, 1, 1}));
    EXPECT_EQ(m_handler->GetAttack(4).weapon, -1);   // the freed slot is reset
    EXPECT_EQ(m_handler->WeaponObjectAt(1), c);
    EXPECT_EQ(m_handler->AttackWeapon(m_handler->GetAttack(3)), c);
    EXPECT_TRUE(m_handler->IsUnknownWeapon(b));
    m_handler->RemoveWeaponAt(7);   // nothing
    EXPECT_EQ(m_handler->GetAttackCount(), 4);
}

TEST_F(AiWeaponHandler, TheChosenWeaponIsTheOnlyEnabledOne)
{
    wpnWEAPON* a = Gun(1);
    wpnWEAPON* b = Gun(1);
    m_handler->RegisterWeapon(a);
    m_handler->RegisterWeapon(b);
    EXPECT_EQ(Enabled(), std::vector<bool>({true, true}));

    EXPECT_FALSE(m_handler->ChooseWeapon(nullptr));
    EXPECT_TRUE(m_handler->ChooseWeapon(b->GetOwner()));   // held already: it stays
    EXPECT_EQ(Enabled(), std::vector<bool>({false, true}));
    EXPECT_TRUE(m_handler->GetWeapons()[1].active);
    m_handler->RefreshUsable();
    EXPECT_EQ(m_handler->GetAttack(0).flags & wpnAI_ATTACK_USABLE, 0u);
    EXPECT_NE(m_handler->GetAttack(1).flags & wpnAI_ATTACK_USABLE, 0u);

    EXPECT_FALSE(m_handler->ChooseWeapon(a->GetOwner()));   // a second one
    EXPECT_TRUE(m_handler->ChooseWeapon(b->GetOwner()));    // the same one
    wpnWEAPON* c = Gun(1);
    EXPECT_FALSE(m_handler->ChooseWeapon(c->GetOwner()));

    m_handler->DropWeapon(b->GetOwner());
    EXPECT_EQ(m_handler->GetChosen(), nullptr);
    EXPECT_TRUE(m_handler->IsUnknownWeapon(b));
    EXPECT_EQ(Enabled(), std::vector<bool>({true}));
    EXPECT_TRUE(m_handler->ChooseWeapon(c->GetOwner()));   // a new one is held
    EXPECT_EQ(Enabled(), std::vector<bool>({false, true}));
}

// The aim value is the current strike's "coeffAim", unset without a
// strike; an attack's range runs to the point from where its weapon checks
// its aim: the unit's place for an aim by the body, for a weapon without
// an instance of its own and for an index that holds no weapon.
TEST_F(AiWeaponHandler, TheAimValueIsTheCurrentStrikesAndTheRangeRunsFromWhereTheWeaponAims)
{
    EXPECT_EQ(m_handler->AimValue(), 888.0f);
    wpnWEAPON* gun = Gun(1);
    ASSERT_TRUE(m_handler->RegisterWeapon(gun));
    auto strike = std::make_shared<aiSTRIKE_DESC>();
    strike->coeffAim = 0.8f;
    aiWEAPON_USER& user = m_unit->GetWeaponUser();
    aiSTRIKE_REQUEST request;
    request.slot = user.AddSlot(0, strike, gun->GetOwner());
    uint32_t strikeFlags = 0;
    ASSERT_TRUE(user.StartStrike(request, strikeFlags));
    EXPECT_FLOAT_EQ(m_handler->AimValue(), 0.8f);
    user.EndStrike(true);
    EXPECT_EQ(m_handler->AimValue(), 888.0f);

    m_unit->GetState().position = m3dV{1.0f, 0.0f, 2.0f};
    const m3dV point{4.0f, 0.0f, 6.0f};
    for (int index : {0, 1, -1}) {
        float range = -1.0f;
        ASSERT_TRUE(m_handler->AttackRange(index, point, &range)) << index;
        EXPECT_FLOAT_EQ(range, 5.0f) << index;
    }
    EXPECT_FALSE(m_handler->AttackRange(0, point, nullptr));
    float range = -1.0f;
    EXPECT_FALSE(aiWEAPON_HANDLER(nullptr).AttackRange(0, point, &range));
}

TEST_F(AiWeaponHandler, FollowsTheWeaponListsEventsUntilTerm)
{
    auto* list = dynamic_cast<wpnLIST_BASE*>(ai_test::GiveProperty(*m_unit, "wpn_list_base"));
    ASSERT_NE(list, nullptr);
    m_handler->Init();
    ASSERT_EQ(m_handler->GetList(), list);
    wpnWEAPON* a = Gun(2);
    WPN_EVENT_ARG arg;
    arg.weapon = a;
    list->Fire(wpnListEventId("wpn_deactivate"), &arg);
    ASSERT_FALSE(m_handler->IsUnknownWeapon(a));
    EXPECT_EQ(m_handler->GetAttack(0).flags & wpnAI_ATTACK_USABLE, 0u);
    EXPECT_TRUE(m_handler->GetWeapons()[0].uniformMode);
    list->Fire(wpnListEventId("wpn_activate"), &arg);
    EXPECT_EQ(m_handler->GetWeapons().size(), 1u);
    EXPECT_NE(m_handler->GetAttack(1).flags & wpnAI_ATTACK_USABLE, 0u);
    list->Fire(wpnListEventId("wpn_deleted"), &arg);
    EXPECT_TRUE(m_handler->HasNoWeapons());
    EXPECT_EQ(m_handler->GetAttackCount(), 0);

    m_handler->Term();
    list->Fire(wpnListEventId("wpn_activate"), &arg);
    EXPECT_TRUE(m_handler->HasNoWeapons());
    // A handler destroyed while held by the list's listeners lets them go.
    m_handler->Init();
    m_handler.reset();
    list->Fire(wpnListEventId("wpn_activate"), &arg);
}

TEST_F(AiWeaponHandler, AWornWeaponStaysUsableOutsideTheCurrentSlot)
{
    ASSERT_TRUE(propRegisterUsable());
    ASSERT_TRUE(aiRegisterWpnUsable());
    auto* list = dynamic_cast<wpnLIST_BASE*>(ai_test::GiveProperty(*m_unit, "wpn_list_base"));
    ASSERT_NE(list, nullptr);
    m_handler->Init();
    ASSERT_NE(propGetBrand()->DeriveDesc("test_usage_worn", "ai_wpn_usable", Section("needInHandsToShoot = 0\n")),
              nullptr);
    wpnWEAPON* pistol = Gun(1);
    wpnWEAPON* grappler = Gun(1);
    ASSERT_NE(ai_test::GiveProperty(*m_guns.back(), "test_usage_worn"), nullptr);
    EXPECT_FALSE(wpnAiIsWorn(*pistol));
    EXPECT_TRUE(wpnAiIsWorn(*grappler));

    // Put away in a slot that is not current, the pistol is out of use and
    // the grappler on the unit's back is not.
    WPN_EVENT_ARG arg;
    for (wpnWEAPON* weapon : {pistol, grappler}) {
        arg.weapon = weapon;
        list->Fire(wpnListEventId("wpn_deactivate"), &arg);
    }
    ASSERT_EQ(m_handler->GetWeapons().size(), 2u);
    EXPECT_FALSE(m_handler->GetWeapons()[0].active);
    EXPECT_TRUE(m_handler->GetWeapons()[1].active);
    EXPECT_EQ(m_handler->GetAttack(0).flags & wpnAI_ATTACK_USABLE, 0u);
    EXPECT_NE(m_handler->GetAttack(1).flags & wpnAI_ATTACK_USABLE, 0u);
}

// A weapon list whose slots the test fills by hand.
class HANDLER_TEST_LIST final : public wpnLIST_BASE {
public:
    void Hold(const char* slot, wpnWEAPON* weapon)
    {
        WPN_SLOT& entry = m_slots.emplace_back();
        entry.name = dsSTRID(slot);
        entry.weapon.Set(weapon);
    }
};

TEST_F(AiWeaponHandler, AWeaponGainedAfterTheStartGivesItsStrikesOnce)
{
    ASSERT_TRUE(propRegisterUsable());
    ASSERT_TRUE(aiRegisterWpnUsable());
    auto* list = new HANDLER_TEST_LIST();
    list->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("wpn_list_base")->prototype.Get()));
    list->Attach(m_unit.get(), propCREATE_CONTEXT{});
    m_unit->GetContainer()->AppendPlain(list);
    ASSERT_NE(propGetBrand()->DeriveDesc("test_usage_late", "ai_wpn_usable",
                                         Section("needInHandsToShoot = 0\nstrikes { raise {} throw {} }\n")),
              nullptr);
    wpnWEAPON* grappler = Gun(1);
    ASSERT_NE(ai_test::GiveProperty(*m_guns.back(), "test_usage_late"), nullptr);
    m_handler->Init();
    list->Hold("back", grappler);
    // Before the unit's start its strikes wait for the start's own pass.
    EXPECT_FALSE(wpnTakeLateWeaponStrikes(*m_unit, *grappler));
    m_unit->GetState().flags |= aiFLAG2_WEAPONS_PREPARED;
    WPN_EVENT_ARG arg;
    arg.weapon = grappler;
    list->Fire(wpnListEventId("wpn_deactivate"), &arg);
    aiWEAPON_USER& user = m_unit->GetWeaponUser();
    ASSERT_EQ(user.GetSlots().Count(), 2);
    EXPECT_EQ(user.FindSlot(dsSTRID("raise")), 0);
    EXPECT_EQ(user.GetSlots()[1].weaponIndex, user.FindWeapon(grappler->GetOwner()));
    EXPECT_FALSE(wpnTakeLateWeaponStrikes(*m_unit, *grappler)) << "taken once";
    EXPECT_EQ(user.GetSlots().Count(), 2);
}

TEST_F(AiWeaponHandler, EveryUnitsBodyGetsAHandlerFromTheHook)
{
    aiUNIT unit;
    unit.InitSubsystems();
    ASSERT_NE(unit.GetBody(), nullptr);
    EXPECT_TRUE(unit.GetBody()->HasOwnWeaponUser());
    dsSTRING text;
    unit.GetBody()->GetWeaponUser().Describe(text);
    EXPECT_STREQ(text.CStr(), "ai weapon handler, 0 weapons held");

    aiResetObjectServices();
    aiUNIT plain;
    plain.InitSubsystems();
    EXPECT_FALSE(plain.GetBody()->HasOwnWeaponUser());
    text.Clear();
    plain.GetBody()->GetWeaponUser().Describe(text);
    EXPECT_STREQ(text.CStr(), "base weapon class");
}

}   // namespace
