// The gravity code's program-wide objects: the pump flags' numbers in the
// state-machine name list, which pump admission reads, the gravity objects'
// script event names and the name the AI code shares.
#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/use_processor.h"
#include "game/gravity/dro_globals.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

TEST(droGravityGlobals, ThePumpFlagsAreNumberedInTheNameList)
{
    droInitGravityGlobals();
    const int low = droPumpLowDisableFlag();
    const int high = droPumpHighDisableFlag();
    EXPECT_GT(low, 0);   // 0 is the empty name
    EXPECT_GT(high, 0);
    EXPECT_NE(low, high);
    EXPECT_LE(high, 0xFFFF);
    fsmNAME_TABLE& names = fsmNameTable();
    EXPECT_EQ(names.Find(dsSTRID("dro_disable_pump_low")), low);
    EXPECT_EQ(names.Find(dsSTRID("dro_disable_pump_hi")), high);
    // Built once: later names take other numbers, these keep theirs.
    EXPECT_NE(fsmNameIndex(dsSTRID("dro_globals_test_later_name")), low);
    EXPECT_EQ(droPumpLowDisableFlag(), low);
    EXPECT_EQ(droPumpHighDisableFlag(), high);
}

TEST(droGravityGlobals, TheNamesAreInterned)
{
    EXPECT_EQ(droLeftHandId(), dsSTRID("left_hand"));
    EXPECT_EQ(droCheckAllowGravityChangeToLowId(), dsSTRID("CheckAllowGravityChangeToLow"));
    EXPECT_EQ(droCheckAllowGravityChangeToHighId(), dsSTRID("CheckAllowGravityChangeToHigh"));
    EXPECT_NE(droCheckAllowGravityChangeToLowId(), droCheckAllowGravityChangeToHighId());
}

// An object whose use processor carries the pump flags.
class droGravityGlobalsAdmission : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(useRegisterProcessor());
        Derive("t_pump_flags", "entity",
               "properties {\n gravity {\n  type = \"gravity\"\n }\n"
               " use_processor {\n  type = \"use_processor\"\n }\n}\n");
        entENTITY* entity = StartEntity("t_pump_flags", "pump_flags_1");
        ASSERT_NE(entity, nullptr);
        m_gravity = droFindGravityProperty(entity);
        m_use = dynamic_cast<usePROCESSOR*>(propFindUseProcessor(entity->GetContainer()));
        ASSERT_NE(m_gravity, nullptr);
        ASSERT_NE(m_use, nullptr);
    }

    propGRAVITY* m_gravity = nullptr;
    usePROCESSOR* m_use = nullptr;
};

TEST_F(droGravityGlobalsAdmission, EachPumpFlagRefusesItsOwnDirection)
{
    STRID_FLAGS& flags = m_use->GetContext().GetEffectiveFlags();
    EXPECT_TRUE(m_gravity->IsPumpableLowAllowed());
    EXPECT_TRUE(m_gravity->IsPumpableHighAllowed());
    flags.Set(static_cast<uint32_t>(droPumpLowDisableFlag()));
    EXPECT_FALSE(m_gravity->IsPumpableLowAllowed());
    EXPECT_TRUE(m_gravity->IsPumpableHighAllowed());
    flags.Clear(static_cast<uint32_t>(droPumpLowDisableFlag()));
    EXPECT_TRUE(m_gravity->IsPumpableLowAllowed());
    flags.Set(static_cast<uint32_t>(droPumpHighDisableFlag()));
    // The processor's own test by name (the scripts') sees the same flag.
    EXPECT_TRUE(m_use->IsPropertySet(droPUMP_HIGH_DISABLE_FLAG_NAME));
    EXPECT_FALSE(m_gravity->IsPumpableHighAllowed());
    EXPECT_TRUE(m_gravity->IsPumpableLowAllowed());
}

}   // namespace
