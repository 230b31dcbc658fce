// The effects registrations of the shared world: the effect entity class
// "sfx_entity", whose entities build their effect lists, and the actor
// class "effect".
#include <gtest/gtest.h>

#include "engine/fx/cam_effect_actor.h"
#include "engine/fx/sfx_registration.h"
#include "tests/fx/sfx_test_support.h"

namespace {

using SfxRegistration = sfx_test::SfxTest;

TEST_F(SfxRegistration, TheEffectEntityAndTheEffectActorAreRegistered)
{
    ASSERT_TRUE(sfxRegisterEntity());
    ASSERT_TRUE(effectRegister());
    ASSERT_TRUE(sfxRegisterEntity());   // once only
    BRAND_ENTRY* entityClass = brand->FindDesc("sfx_entity");
    ASSERT_NE(entityClass, nullptr);
    EXPECT_STREQ(entityClass->parent->name.CStr(), "entity");
    BRAND_ENTRY* effect = brand->FindDesc("effect");
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->parent->name.CStr(), "iactor");

    m_registry->DeriveDesc("fx_smoke", "sfx_base", Section(""));
    Derive("chimney_smoke", "sfx_entity", "sfx = \"fx_smoke\"");
    entENTITY* smoke = StartEntity("chimney_smoke", "smoke_1");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(sfxGetEffectCount(smoke), 1);
    iaIACTOR* actor = iaCreateActorByClass("effect");
    ASSERT_NE(actor, nullptr);
    delete actor;
}

TEST(SfxRegistrationWithoutActors, RegistersNothingAndSucceeds)
{
    EXPECT_TRUE(sfxRegisterEntity());
    EXPECT_TRUE(effectRegister());
}

}   // namespace
