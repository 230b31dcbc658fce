// The weapon controller "ctrl_weapon": the usable on a weapon entity goes
// to whoever holds the weapon, and comes and goes with "on" and "off".
#include "engine/smart/ctrl_weapon.h"

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/smart/so_registration.h"
#include "engine/smart/use_usable_prop.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// One state of type "base" is enough here. It gives the weapon an active state, whose pointer the
// test compares with the usable's "wpn" context value.
const char kMachine[] = "descFsm { nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } }\n";

class CtrlWeapon : public entity_test::EntityTest {
protected:
    // The class texts below name types such as "weapon", "usable" and "ctrl_weapon", so those are
    // registered before a test derives a class that uses them.
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // The factory is added only when the name is free. kMachine asks for it by this name.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        ASSERT_TRUE(wpnRegisterWeapon());
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(usableRegister());
        ASSERT_TRUE(soRegisterWeaponController());
        // The user needs a use_processor property: it counts the usables given to the entity, and
        // its context becomes the usable's parent.
        Derive("carrier_cls", "entity", "properties {\n use_processor {\n type = \"use_processor\" }\n}\n");
    }
    void TearDown() override
    {
        // The descriptions, state factories and event maps are still registered while the base
        // teardown runs, and are released only after it.
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }

    // Searches by class mask, so the property's name in the class text does not matter. Returns
    // null when the entity has no usable.
    static propUSABLE* UsableOf(entENTITY* entity)
    {
        return dynamic_cast<propUSABLE*>(propFindByMask(entity->GetContainer(), propUSABLE_DESC::s_classMask));
    }
};

TEST_F(CtrlWeapon, TheWeaponsUsableGoesToItsUserAndComesAndGoesWithOnAndOff)
{
    Derive("carried_gun", "entity",
           std::string("properties {\n gun {\n type = \"weapon\"\n ") + kMachine +
               " }\n usable {\n type = \"usable\"\n controllers {\n follow { type = \"ctrl_weapon\" } } }\n}\n");
    entENTITY* gun = StartEntity("carried_gun", "gun_1");
    entENTITY* user = StartEntity("carrier_cls", "carrier_1");
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(user, nullptr);
    propUSABLE* usable = UsableOf(gun);
    wpnWEAPON* weapon = wpnFindWeapon(gun);
    usePROCESSOR* processor = useFindProcessor(user);
    ASSERT_NE(usable, nullptr);
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(processor, nullptr);
    ASSERT_EQ(usable->ControllerCount(), 1);
    // The usable's controllers find the weapon and its machine.
    const ctrlCONTEXT_KEY weaponKey = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_prop"));
    const ctrlCONTEXT_KEY stateKey = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn"));
    // Compared as a propFSM pointer, because a base subobject may lie at another address than the
    // weapon itself.
    EXPECT_EQ(usable->GetUsableContext().Lookup(weaponKey), static_cast<propFSM*>(weapon));
    EXPECT_EQ(usable->GetUsableContext().Lookup(stateKey), weapon->GetActiveState());
    EXPECT_EQ(usable->GetUser(), nullptr);

    // Three views of one binding that must change together: the usable's user, the processor's
    // count and the parent of the usable's context.
    const auto held = [&](bool expected) {
        EXPECT_EQ(usable->GetUser(), expected ? user : nullptr);
        EXPECT_EQ(processor->UsableCount(), expected ? 1 : 0);
        EXPECT_EQ(usable->GetBoundParent(), expected ? &processor->GetContext() : nullptr);
    };
    weapon->Notify(wpnGetSetUserId(), user);
    held(true);
    wpnCMD_DATA data;
    weapon->SendCommand(dsSTRID("off"), data);
    held(false);
    // No new user is announced between "off" and "on", so the weapon's user must outlast the "off"
    // for the usable to return to it.
    weapon->SendCommand(dsSTRID("on"), data);
    held(true);
    // Without a user "on" gives the usable none.
    weapon->Notify(wpnGetClearUserId(), nullptr);
    held(false);
    weapon->SendCommand(dsSTRID("on"), data);
    held(false);
    // A new user takes it again.
    weapon->Notify(wpnGetSetUserId(), user);
    held(true);
}

TEST_F(CtrlWeapon, AUsableWithoutAWeaponKeepsNoWeaponController)
{
    // The same usable section as the gun's, but with no weapon property beside it. The usable
    // still starts and only the controller is left out.
    Derive("bare_usable", "entity",
           "properties {\n usable {\n type = \"usable\"\n controllers {\n follow { type = \"ctrl_weapon\" } } }\n}\n");
    entENTITY* bare = StartEntity("bare_usable", "bare_1");
    ASSERT_NE(bare, nullptr);
    propUSABLE* usable = UsableOf(bare);
    ASSERT_NE(usable, nullptr);
    EXPECT_EQ(usable->ControllerCount(), 0);
}

}   // namespace
