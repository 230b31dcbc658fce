// The "zero_gravity" condition: an entity is weightless when every gravity
// body of its gravity property is, or it has none.
#include <gtest/gtest.h>

#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "game/gravity/dro_zero_gravity.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

class droZeroGravity : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(droRegisterZeroGravityCondition());
        m_condition.DeclareFields(Section("recipient = \"zero_g_ent\""), "test");
    }
    void TearDown() override
    {
        ctrlUnregisterDescriptions();
        EntityTest::TearDown();
    }

    // The condition for the entity as the recipient.
    bool EvaluateFor(iaIACTOR* entity)
    {
        ctrlCONTEXT context;
        if (entity)
            context.SetValue(m_condition.recipient, entity);
        return m_condition.Evaluate(context);
    }

    droCOND_ZERO_GRAVITY m_condition;
};

TEST_F(droZeroGravity, HoldsWhenEveryBodyIsWeightless)
{
    EXPECT_NE(ctrlGetConditionBrand()->FindDesc("zero_gravity"), nullptr);

    struct CASE {
        std::initializer_list<float> magnitudes;
        bool weightless;
    };
    // No magnitude: the default body, whose gravity was never set (-1).
    const CASE cases[] = {
        {{0.0f}, true},        {{0.0f, 5e-7f}, true}, {{0.0f, 9.8f}, false},
        {{9.8f, 0.0f}, false}, {{1e-6f}, false},      {{}, false},
    };
    int n = 0;
    for (const CASE& c : cases) {
        entENTITY* entity = StartEntity("entity", ("zero_" + std::to_string(n++)).c_str());
        ASSERT_NE(entity, nullptr);
        ASSERT_NE(gravity_test::AddGravity(entity, c.magnitudes), nullptr);
        EXPECT_EQ(EvaluateFor(entity), c.weightless) << n;
    }
}

TEST_F(droZeroGravity, NoBodiesIsWeightlessNoEntityOrPropertyIsNot)
{
    entENTITY* rebuilt = StartEntity("entity", "rebuilt");
    propGRAVITY* gravity = gravity_test::AddGravity(rebuilt, {9.8f});
    ASSERT_NE(gravity, nullptr);
    EXPECT_FALSE(EvaluateFor(rebuilt));
    // Bodies being rebuilt: the list is empty.
    gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    EXPECT_TRUE(EvaluateFor(rebuilt));

    EXPECT_FALSE(EvaluateFor(StartEntity("entity", "plain")));
    EXPECT_FALSE(EvaluateFor(nullptr));
}

}   // namespace
