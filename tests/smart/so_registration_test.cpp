// The usables' one registration: the classes go into their registries in
// the recorded order under their parents, a second run registers nothing
// twice, a usable bound to a smart object made through the property
// registry passes the class test of "usable", and class names resolve
// through the registry each belongs to.
#include "engine/smart/so_registration.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/smart/ctrl_weapon.h"
#include "engine/smart/use_usable_prop.h"
#include "engine/smart/use_usable_smt.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

std::vector<std::string> gRecorded;

void Record(const usableREGISTRATION& row)
{
    static const char* const kRegistries[] = {"properties", "controllers", "ctrl_triggers", "ctrl_conditions"};
    gRecorded.push_back(std::string(kRegistries[row.registry]) + " " + row.parent + " " + row.className);
}

class UsableRegistration : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gRecorded.clear();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(ctrlRegisterDescriptions());
        usableSetRegistrationRecorder(&Record);
    }
    void TearDown() override
    {
        usableSetRegistrationRecorder(nullptr);
        usableRelease();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
    }
};

TEST_F(UsableRegistration, RegistersEachClassOnceInItsOrder)
{
    ASSERT_TRUE(usableRegister());
    const std::vector<std::string> expected = {
        "properties prop_ent usable",
        "properties prop_entcontainer use_processor",
        "properties usable usable_smt",
        "properties prop_syncable prop_ownership_mng",
        "properties prop_ownership_mng prop_smt",
        "properties prop_syncable prop_ent_ref_mng",
        "controllers ctrl_base ctrl_fsm",
        "controllers ctrl_plain ctrl_weapon",
        "ctrl_triggers base use_action_base",
        "ctrl_triggers use_action_base use_action_place_checker",
        "ctrl_triggers use_action_base use_action_smt",
        "ctrl_triggers use_action_smt use_action_smt_area",
        "ctrl_triggers use_action_smt use_action_smt_fatality",
        "ctrl_triggers use_action_base use_action_axis",
        "ctrl_triggers use_action_base use_action_axis_twist",
        "ctrl_triggers base wpn_set_flags",
        "ctrl_conditions base wpn_even_reload_count",
        "ctrl_conditions base input_check_dir_inst",
        "ctrl_conditions base smt_check_clear_sphere",
        "ctrl_conditions base smt_fatality_victim_flags",
        "ctrl_conditions base smt_check_acquire",
        "ctrl_conditions and timing",
    };
    EXPECT_EQ(gRecorded, expected);
    // Each class sits under the parent its row names.
    int count = 0;
    const usableREGISTRATION* rows = usableGetRegistrations(count);
    ASSERT_EQ(count, int(expected.size()));
    BRAND* registries[] = {propGetBrand(), ctrlGetControllerBrand(), ctrlGetTriggerBrand(), ctrlGetConditionBrand()};
    for (int i = 0; i < count; ++i) {
        const BRAND_ENTRY* entry = registries[rows[i].registry]->FindDesc(rows[i].className);
        ASSERT_NE(entry, nullptr) << rows[i].className;
        ASSERT_NE(entry->parent, nullptr) << rows[i].className;
        EXPECT_STREQ(entry->parent->name.CStr(), rows[i].parent) << rows[i].className;
    }
    ASSERT_NE(useUSABLE_SYSTEM::Get(), nullptr);
    useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get();

    // Again: nothing new, and the same usable list.
    gRecorded.clear();
    const int properties = propGetBrand()->GetEntryCount();
    ASSERT_TRUE(usableRegister());
    EXPECT_TRUE(gRecorded.empty());
    EXPECT_EQ(propGetBrand()->GetEntryCount(), properties);
    EXPECT_EQ(useUSABLE_SYSTEM::Get(), system);
}

TEST_F(UsableRegistration, ClassesResolveThroughTheirRegistries)
{
    ASSERT_TRUE(usableRegister());
    // A usable bound to a smart object is a usable by its class mask.
    propBASE* made = propCreateObject(propGetBrand()->FindDesc("usable_smt"));
    ASSERT_NE(made, nullptr);
    made->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("usable_smt")->prototype.Get()));
    EXPECT_TRUE(made->GetClassMask().Includes(propUSABLE_DESC::s_classMask));
    EXPECT_NE(dynamic_cast<propUSABLE*>(made), nullptr);
    delete made;

    // A controller description naming ctrl_weapon, and a trigger naming
    // use_action_smt_area.
    dsREF_PTR<ctrlBASE> weapon(ctrlCreateController("ctrl_weapon"));
    EXPECT_NE(dynamic_cast<ctrlWEAPON*>(weapon.Get()), nullptr);
    const psSECTION root =
        psLOADER::Get()->ParseText(dsSTRING("near { type = \"use_action_smt_area\" }"), "root", "", "test.ps");
    psSECTION near;
    ASSERT_TRUE(psDataToSection(root.GetValueAt(0), near));
    dsREF_PTR<ctrlDESC> trigger = ctrlCreateTrigger(near.GetName(), near, "test", nullptr);
    ASSERT_TRUE(trigger);
    EXPECT_STREQ(trigger->GetClassName(), "use_action_smt_area");
}

}   // namespace
