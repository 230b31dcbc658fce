// The weapon and ammunition events of the HUD: "plr_ctrl_wpn_list" hears
// its player's weapon list and fires the ammunition and low-ammunition
// events (none for unlimited ammunition or without a weapon), the weapon
// change and the equipment list, each with the player's index.
#include "engine/player/plr_ui_events.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/attack/wpn_ammo_storage.h"
#include "engine/attack/wpn_clip.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/use_action.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_controllers.h"
#include "engine/ps/ps_loader.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_ui_events_test {

// One event heard: its name and its parameters as text, in order.
struct HEARD {
    std::string name;
    // Keeps the order in which the parameters were sent, which the map would lose by sorting its
    // keys.
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
};
// The subscribed callback is a plain function without a test object, so what it hears goes into a
// global. SetUp clears it, and so do the tests between their steps.
std::vector<HEARD> gHeard;

void OnEvent(const dsEVENT* event)
{
    // Names and values are turned into strings during the call, so no entry refers to the event
    // after the callback returns.
    HEARD heard;
    heard.name = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
    for (int32_t i = 0; i < event->paramCount; ++i) {
        const std::string key = event->params[i].name.GetStr();
        heard.keys.push_back(key);
        heard.values[key] = event->params[i].value.AsString().CStr();
    }
    gHeard.push_back(heard);
}

// Returns copies in the order of firing; the size tells whether an event came exactly once.
std::vector<HEARD> Heard(const std::string& name)
{
    std::vector<HEARD> out;
    for (const HEARD& heard : gHeard)
        if (heard.name == name)
            out.push_back(heard);
    return out;
}

// Only these events are subscribed, so a count of gHeard says nothing about other events.
const char* const kEvents[] = {"uiWeaponChanged", "uiAmmoChanged", "uiOnLowAmmo", "uiOnLowAmmoInClip",
                               "uiWeaponEquipmentChanged"};

// A notice fired on the weapon list reaches the controller, which fires the HUD events; OnEvent
// then stores them in gHeard, where the tests look. One test goes past the list and has the weapon
// itself send its display.
class PlrUiEvents : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(dsEVENT_MGR::Create());
        for (const char* name : kEvents)
            ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(name), OnEvent, 0));
        gHeard.clear();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(wpnRegisterListClasses());
        ASSERT_TRUE(plrRegisterControllers());
        gsGetPlayerList().Clear();

        // Two local players; the second one carries the list.
        gsGetPlayerList().AddEntity(StartEntity("entity", "player_1"), sslOBJ_REF(), true);
        // Second in the player list, hence the player_id of "1" in the tests; an index of 0 could
        // pass for a default.
        m_player = StartEntity("entity", "player_2");
        gsGetPlayerList().AddEntity(m_player, sslOBJ_REF(), true);
        m_list = new wpnLIST();
        m_list->SetDesc(m_listDesc.Get());
        // The container owns the list, so m_list is a plain pointer.
        m_player->GetContainer()->AppendPlain(m_list);
        m_list->Attach(m_player, propCREATE_CONTEXT());

        m_weapon = new wpnWEAPON();
        // The weapon sits on an entity of its own, not on the player, so it has no holder until a
        // test calls SetHolder.
        StartEntity("entity", "gun")->GetContainer()->AppendPlain(m_weapon);
        m_weaponDesc->wpnType = dsSTRID("rifle");
        m_weapon->SetDesc(m_weaponDesc.Get());
        m_ammoTypes.ReadParams(psLOADER::Get()->ParseText(dsSTRING("t_ammo = {\nammoMax = 100 }\n"), "x", "", "mem"));
        m_storage = new wpnAMMO_STORAGE();
        m_storage->Init(&m_ammoTypes);
        // The type named in the storage text above; by this name the clip finds its reserve in
        // m_storage.
        m_clipDesc->ammoType = dsSTRID("t_ammo");

        m_controller = ctrlCreateController("plr_ctrl_wpn_list");
        ASSERT_NE(m_controller.Get(), nullptr);
        // Attach starts the listening, as Detach ends it, so the player and the list have to be in
        // place before it.
        m_controller->SetActor(m_player);
        ASSERT_TRUE(m_controller->Attach(&m_parent));
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a failed ASSERT in SetUp, so there may be no controller
        // yet. After the weapon change test this is a second Detach.
        if (m_controller.Get())
            m_controller->Detach();
        m_controller = dsREF_PTR<ctrlBASE>();
        gsGetPlayerList().Clear();
        dsEVENT_MGR::Destroy();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        osSetThreadIndex(-1);
    }

    // The weapon's first attack: a clip of that size holding `inClip` over
    // a reserve of `reserve`, or unlimited.
    void SetClip(float size, float inClip, float reserve, bool unlimited = false)
    {
        m_clipDesc->capacity = size;
        // The description and the clip each carry the unlimited mark, and both are set so that
        // they agree.
        m_clipDesc->flags = unlimited ? uint32_t(wpnCLIP_DESC::UNLIMITED) : 0u;
        dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
        clip->Bind(m_clipDesc.Get());
        clip->unlimited = unlimited;
        clip->ammo = inClip;
        // The reserve belongs to the storage, which all clips of a test share, so each call has to
        // write the amount anew. It can only be reached once the clip has its storage.
        clip->SetReserveStorage(m_storage.Get());
        if (clip->GetReserve())
            clip->GetReserve()->amount = reserve;
        ASSERT_TRUE(m_weapon->GetAttacks().SetAttack(0, wpnATTACK(clip)));
    }
    void Notify(const char* event, wpnWEAPON* weapon)
    {
        WPN_EVENT_ARG arg;
        arg.weapon = weapon;
        // The argument lives on the stack: listeners run inside Fire, and the tests can read
        // gHeard as soon as it returns.
        m_list->Fire(wpnListEventId(event), &arg);
    }

    dsREF_PTR<wpnLIST_DESC> m_listDesc{new wpnLIST_DESC()};
    dsREF_PTR<wpnWEAPON_DESC> m_weaponDesc{new wpnWEAPON_DESC()};
    dsREF_PTR<wpnCLIP_DESC> m_clipDesc{new wpnCLIP_DESC()};
    wpnAMMO_STORAGE_PARAMS m_ammoTypes;
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
    entENTITY* m_player = nullptr;
    wpnLIST* m_list = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    dsREF_PTR<ctrlBASE> m_controller;
    ctrlCONTEXT m_parent;
};

TEST_F(PlrUiEvents, AnAmmunitionChangeReportsTheClipAndItsWarnings)
{
    struct CASE {
        float size, inClip, reserve;
        const char *num1, *num2, *num3, *low, *lowInClip;
    };
    // Low ammunition: the total at most half a clip; low in the clip: below
    // 0.4 of it.
    const CASE cases[] = {
        {10.0f, 3.0f, 2.0f, "3", "5", "10", "true", "true"},
        {10.0f, 4.0f, 2.0f, "4", "6", "10", "false", "false"},
        {10.0f, 2.9f, 30.0f, "2", "32", "10", "false", "true"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.num2);
        gHeard.clear();
        SetClip(c.size, c.inClip, c.reserve);
        Notify("cur_ammo_changed", m_weapon);
        const auto ammo = Heard("uiAmmoChanged");
        ASSERT_EQ(ammo.size(), 1u);
        // Compared as a list, so the order of the parameters is checked as well as their names.
        EXPECT_EQ(ammo[0].keys, (std::vector<std::string>{"wpnType", "num1", "num2", "num3", "player_id"}));
        EXPECT_EQ(ammo[0].values.at("wpnType"), "rifle");
        EXPECT_EQ(ammo[0].values.at("num1"), c.num1);
        EXPECT_EQ(ammo[0].values.at("num2"), c.num2);
        EXPECT_EQ(ammo[0].values.at("num3"), c.num3);
        EXPECT_EQ(ammo[0].values.at("player_id"), "1") << "the second player's index";
        ASSERT_EQ(Heard("uiOnLowAmmo").size(), 1u);
        EXPECT_EQ(Heard("uiOnLowAmmo")[0].values.at("isLow"), c.low);
        ASSERT_EQ(Heard("uiOnLowAmmoInClip").size(), 1u);
        EXPECT_EQ(Heard("uiOnLowAmmoInClip")[0].values.at("isLow"), c.lowInClip);
        EXPECT_EQ(gHeard.back().name, "uiOnLowAmmoInClip") << "the clip warning comes last";
    }

    // Unlimited ammunition: a clip size of 0 and no warnings.
    gHeard.clear();
    SetClip(10.0f, 5.0f, 0.0f, true);
    Notify("cur_ammo_changed", m_weapon);
    // A single event: for unlimited ammunition the controller leaves the warnings out altogether
    // and does not send them with false.
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].values.at("num3"), "0");

    // No weapon: nothing.
    gHeard.clear();
    Notify("cur_ammo_changed", nullptr);
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(PlrUiEvents, AWeaponShowsItsFirstClipWhenItsAmmunitionTypeChanged)
{
    SetClip(10.0f, 3.0f, 2.0f);
    // The weapon sends these events itself, without a notice from the list, and takes the player's
    // index from its holder.
    m_weapon->SetHolder(m_player);
    m_weapon->SendAmmoDisplay(dsSTRID("t_other"));
    EXPECT_TRUE(gHeard.empty()) << "another type is not this clip's";

    m_weapon->SendAmmoDisplay(dsSTRID("t_ammo"));
    ASSERT_EQ(gHeard.size(), 3u);
    EXPECT_EQ(gHeard[0].name, "uiAmmoChanged");
    EXPECT_EQ(gHeard[0].values.at("wpnType"), "rifle");
    EXPECT_EQ(gHeard[0].values.at("num1"), "3");
    EXPECT_EQ(gHeard[0].values.at("num2"), "5");
    EXPECT_EQ(gHeard[0].values.at("num3"), "10");
    EXPECT_EQ(gHeard[0].values.at("player_id"), "1");
    EXPECT_EQ(gHeard[1].values.at("isLow"), "true");
    EXPECT_EQ(gHeard[2].values.at("isLow"), "true");

    // An unlimited clip counts its endless reserve, and warns of nothing;
    // a weapon nobody holds shows no player.
    gHeard.clear();
    SetClip(10.0f, 5.0f, 0.0f, true);
    m_weapon->SetHolder(nullptr);
    m_weapon->SendAmmoDisplay(dsSTRID("t_ammo"));
    // Unlike the controller, the weapon still sends both warnings for an unlimited clip, with
    // false in them.
    ASSERT_EQ(gHeard.size(), 3u);
    // The endless reserve counts as 2000000, to which the 5 in the clip are added.
    EXPECT_EQ(gHeard[0].values.at("num2"), "2000005");
    EXPECT_EQ(gHeard[0].values.at("player_id"), "-1");
    EXPECT_EQ(gHeard[1].values.at("isLow"), "false");
    EXPECT_EQ(gHeard[2].values.at("isLow"), "false");
}

TEST_F(PlrUiEvents, AWeaponChangeNamesTheWeaponAndItsAmmunitionThenReportsIt)
{
    SetClip(10.0f, 3.0f, 2.0f);
    Notify("cur_wpn_changed", m_weapon);
    // Only a lower bound, because the ammunition report may bring its warnings along.
    ASSERT_GE(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0].name, "uiWeaponChanged");
    EXPECT_EQ(gHeard[0].keys, (std::vector<std::string>{"wpnType", "ammoType", "player_id"}));
    EXPECT_EQ(gHeard[0].values.at("wpnType"), "rifle");
    EXPECT_EQ(gHeard[0].values.at("ammoType"), "t_ammo");
    EXPECT_EQ(gHeard[1].name, "uiAmmoChanged");

    // Without a weapon both names are empty and no ammunition follows.
    gHeard.clear();
    Notify("cur_wpn_changed", nullptr);
    // The change event is still sent, so the HUD learns that no weapon is in hand.
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].values.at("wpnType"), "");
    EXPECT_EQ(gHeard[0].values.at("ammoType"), "");

    // Once detached, the list's notices are not heard.
    m_controller->Detach();
    gHeard.clear();
    // The list is still there and fires as before; only the controller's listening has ended.
    Notify("cur_wpn_changed", m_weapon);
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(PlrUiEvents, TheEquipmentListLeavesOutAmmunitionThatIsNotShown)
{
    std::vector<WPN_LIST_INFO> entries(2);
    entries[0].hudType = dsSTRID("rifle");
    entries[0].slotName = dsSTRID("right_hand");
    entries[0].totalAmmo = 40.0f;
    entries[1].hudType = dsSTRID("knife");
    entries[1].slotName = dsSTRID("belt");
    // A negative total marks ammunition that is not shown. The entry keeps its slot and type under
    // its own index 1, and just the key ammoAll1 is missing.
    entries[1].totalAmmo = -1.0f;
    // This notice carries the vector of entries, not the WPN_EVENT_ARG that Notify sends: the
    // event id decides what the pointer refers to.
    m_list->Fire(wpnListEventId("list_changed"), &entries);
    const auto heard = Heard("uiWeaponEquipmentChanged");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].keys,
              (std::vector<std::string>{"ammoAll0", "slotName0", "wpnType0", "slotName1", "wpnType1", "player_id"}));
    // Only the first two characters are compared, which leaves open how the float 40 is written
    // after them.
    EXPECT_EQ(heard[0].values.at("ammoAll0").substr(0, 2), "40");
    EXPECT_EQ(heard[0].values.at("slotName1"), "belt");
    EXPECT_EQ(heard[0].values.at("wpnType1"), "knife");
    EXPECT_EQ(heard[0].values.at("player_id"), "1");
}

}   // namespace plr_ui_events_test
