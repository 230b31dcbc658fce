// The body's tool from a real weapon list: a character whose class has a
// "wpn_list" beside its "body_fsm" holds the list's current weapon by the
// holder the weapon's class names, holsters when its hand is emptied, and
// a weapon change started towards a slot names that slot's holder as the
// next tool.
#include <string>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_factory.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

const char kHolderSlots[] = "slots {\n"
                            " holster { objName = \"hip\"\n defaultWpn = \"pistol\" }\n"
                            " right_hand { objName = \"hand\"\n isActive = true }\n"
                            " back { objName = \"spine\"\n defaultWpn = \"rifle\" }\n"
                            "}\n";
const char kHolderKinds[] = "weapons {\n"
                            " pistol { class_name = \"held_pistol\"\n slotActive = \"right_hand\"\n"
                            "  slotTakeOff = [\"holster\"] }\n"
                            " rifle { class_name = \"held_rifle\"\n slotActive = \"right_hand\"\n"
                            "  slotTakeOff = [\"back\"] }\n"
                            "}\n";
const char kHolderBody[] = " body {\n  type = \"body_fsm\"\n"
                           "  descFsm { nameStateFactory = \"human\"\n states { UNDEF { type = \"base\" } } }\n }\n";

class BsmWeaponHolder : public wpn_test::WpnList {
protected:
    void SetUp() override
    {
        WpnList::SetUp();
        bsmRegisterCommands();
        bfsmEnterStateRegistries();
        Template("held_pistol_tpl");
        Template("held_rifle_tpl");
        Derive("held_pistol", "entity", wpn_test::WeaponClass("held_pistol", "pistol", 0, "wpnHolder = \"PISTOL\"\n"));
        // No holder named: the weapon's type.
        Derive("held_rifle", "entity", wpn_test::WeaponClass("held_rifle", "rifle"));
    }
    void TearDown() override
    {
        WpnList::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
};

TEST_F(BsmWeaponHolder, TheToolIsTheListsWeaponsHolder)
{
    wpnLIST* list = Owner(std::string(kHolderSlots) + kHolderKinds, kHolderBody);
    ASSERT_NE(list, nullptr);
    auto* fsm = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(m_owner->GetContainer()));
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA* data = fsm->GetBodyData();
    ASSERT_NE(data, nullptr);
    // The level start's reset takes the first slot: the pistol.
    ASSERT_NE(list->GetCurrentWeapon(), nullptr);
    EXPECT_STREQ(data->states.tool.GetStr(), "PISTOL");
    EXPECT_STREQ(data->states.weaponName.GetStr(), "pistol");

    // A change towards the back names the rifle's holder, its type; one
    // towards an empty slot or one the list does not hold names none.
    WPN_LIST_EVENT_INFO change;
    change.slotNameTo = dsSTRID("back");
    list->Fire(wpnListEventId("start_wpn_change"), &change);
    EXPECT_STREQ(data->states.nextTool.GetStr(), "rifle");
    for (const char* slot : {"right_hand", "no_such_slot"}) {
        change.slotNameTo = dsSTRID(slot);
        list->Fire(wpnListEventId("start_wpn_change"), &change);
        EXPECT_STREQ(data->states.nextTool.GetStr(), "rifle") << slot;
    }
    list->Fire(wpnListEventId("stop_wpn_change"), nullptr);
    EXPECT_TRUE(data->states.nextTool.IsEmpty());

    // The next reset takes the right hand, which holds nothing: holstered.
    list->ResetToDefault();
    EXPECT_EQ(list->GetCurrentWeapon(), nullptr);
    EXPECT_STREQ(data->states.tool.GetStr(), "HOLSTER");
    EXPECT_TRUE(data->states.weaponName.IsEmpty());
}

}   // namespace
