// Effect descriptions from entity classes and the entity's effect list:
// inline descriptions and their generated names, the list an entity builds,
// the frame time it asks for, tints, and the list emptied at termination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/fx/sfx_entity_effects.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class SfxEntityEffects : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(sfxRegisterDescRegistry());
        m_registry = sfxGetDescRegistry();
        ASSERT_NE(m_registry, nullptr);
        sfxInstallEntityEffects();
        entSetLevelClassDbLoading(false);
    }
    void TearDown() override
    {
        entSetEffectsFactory(nullptr);
        entSetLevelClassDbLoading(false);
        apClearState(APP_STARTING);
        EntityTest::TearDown();
    }

    // The prototype of a registered effect description.
    sfxDESC* Effect(const char* name)
    {
        BRAND_ENTRY* entry = m_registry->FindDesc(name);
        if (!entry)
            return nullptr;
        m_registry->ParseDescTree(entry);
        return dynamic_cast<sfxDESC*>(entry->prototype.Get());
    }

    // The effect files of a class's inline list.
    std::vector<std::string> Files(const char* cls)
    {
        std::vector<std::string> files;
        if (const entity* desc = dynamic_cast<entity*>(Desc(cls)))
            for (const entSFX_ENTRY& entry : desc->GetInlineEffects())
                files.push_back(entry.file.CStr());
        return files;
    }

    sfxDESC_REGISTRY* m_registry = nullptr;
};

const char* const kTwoInline =
    "sfx {\n a {\n  parentDesc = \"sfx_part\"\n }\n b {\n  parentDesc = \"sfx_base\"\n }\n}\n";

TEST_F(SfxEntityEffects, InlineDescriptionsAreNamedFromTheScene)
{
    objSCENE_ID id;
    id.words[0] = 0x1a;
    id.words[1] = 0;
    id.words[2] = 0xbeef;
    id.words[3] = 7;
    m_scene->Prepare(id);

    Derive("torch", "entity", kTwoInline);
    EXPECT_EQ(Files("torch"), (std::vector<std::string>{"1a0beef7_1", "1a0beef7_2"}));
    ASSERT_NE(Effect("1a0beef7_1"), nullptr);
    EXPECT_EQ(m_registry->FindDesc("1a0beef7_1")->parent, m_registry->FindDesc("sfx_part"));
    EXPECT_EQ(m_registry->FindDesc("1a0beef7_2")->parent, m_registry->FindDesc("sfx_base"));
    EXPECT_EQ(m_registry->FindDesc("1a0beef7_1")->tag, BRAND_TAG_LEVEL);

    // While a level's class database loads, the second counter names them.
    entSetLevelClassDbLoading(true);
    Derive("lamp", "entity", kTwoInline);
    EXPECT_EQ(Files("lamp"), (std::vector<std::string>{"1a0beef7_1_clsdb", "1a0beef7_2_clsdb"}));
    entSetLevelClassDbLoading(false);
    Derive("candle", "entity", kTwoInline);
    EXPECT_EQ(Files("candle"), (std::vector<std::string>{"1a0beef7_3", "1a0beef7_4"}));

    // A new scene generation starts both counters over; the names made
    // again replace the descriptions of the last scene.
    BRAND_ENTRY* old = m_registry->FindDesc("1a0beef7_1");
    m_scene->Prepare(id);
    Derive("brazier", "entity", kTwoInline);
    EXPECT_EQ(Files("brazier"), (std::vector<std::string>{"1a0beef7_1", "1a0beef7_2"}));
    EXPECT_NE(m_registry->FindDesc("1a0beef7_1"), old);
}

TEST_F(SfxEntityEffects, StartUpAndSceneLessNamesCountTheRegistry)
{
    objSetScene(nullptr);
    const int names = m_registry->GetNames().Count();
    Derive("torch", "entity", kTwoInline);
    const std::string first = "inline_sfx_" + std::to_string(names);
    const std::string second = "inline_sfx_" + std::to_string(names + 1);
    EXPECT_EQ(Files("torch"), (std::vector<std::string>{first, second}));
    ASSERT_NE(Effect(first.c_str()), nullptr);

    // During start-up a name the m_registry holds is not registered again.
    apSetState(APP_STARTING);
    BRAND_ENTRY* held = m_registry->FindDesc(first.c_str());
    Derive("lamp", "entity", "sfx {\n a {\n  parentDesc = \"sfx_base\"\n  file = \"" + first + "\"\n }\n}\n");
    EXPECT_EQ(m_registry->FindDesc(first.c_str()), held);
    EXPECT_EQ(held->parent, m_registry->FindDesc("sfx_part"));
    apClearState(APP_STARTING);
    objSetScene(m_scene);
}

TEST_F(SfxEntityEffects, WithoutParentDescNothingIsRegistered)
{
    const int names = m_registry->GetNames().Count();
    Derive("torch", "entity",
           "sfx {\n a = \"sfx_base\"\n b {\n  file = \"sfx_part\"\n }\n c {\n  parentDesc = \"no_such\"\n"
           "  file = \"mine\"\n }\n}\n");
    EXPECT_EQ(Files("torch"), (std::vector<std::string>{"sfx_base", "sfx_part", "mine"}));
    EXPECT_EQ(m_registry->GetNames().Count(), names);
    EXPECT_EQ(m_registry->FindDesc("mine"), nullptr);
}

TEST_F(SfxEntityEffects, AnEntityBuildsItsListAndTheListGoesAtTermination)
{
    m_registry->DeriveDesc("fx_loop", "sfx_base", Section(""));
    m_registry->DeriveDesc("fx_timed", "sfx_base", Section(""));
    Effect("fx_loop")->wantsTime = true;
    Effect("fx_loop")->isLooping = true;
    Effect("fx_loop")->acceptsTint = true;
    Effect("fx_timed")->duration = 1.0f;
    Derive("campfire", "entity",
           "sfx {\n flame {\n  file = \"fx_loop\"\n  isAutoStart = true\n }\n smoke {\n  file = \"fx_timed\"\n"
           "  isAutoStart = true\n }\n ghost = \"not_registered\"\n}\n");
    entENTITY* entity = StartEntity("campfire", "fire_1");
    ASSERT_NE(entity, nullptr);
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(entity->GetEffects());
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->Count(), 2);
    sfxEFFECT* flame = effects->Find(dsSTRID("flame"));
    sfxEFFECT* smoke = effects->Find(dsSTRID("smoke"));
    ASSERT_TRUE(flame && smoke);
    EXPECT_EQ(flame->flags, sfxFLAG_PLAYING | sfxFLAG_LOOPING);

    // An effect that wants the frame time makes the entity a listener.
    float time = 0.5f;
    iaMANAGER::Get().NotifyListeners(entMSG_EFFECT_TIME, reinterpret_cast<intptr_t>(&time), nullptr);
    EXPECT_FLOAT_EQ(flame->timer, 0.5f);
    gsFRAME::SetCurrentMode(0x2);
    iaMANAGER::Get().NotifyListeners(entMSG_EFFECT_TIME, reinterpret_cast<intptr_t>(&time), nullptr);
    EXPECT_FLOAT_EQ(flame->timer, 0.5f);
    gsFRAME::SetCurrentMode(0);

    // Only effects that take a tint get the colour; the word keeps it all.
    entity->SetEffectColor(2.0f, 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(entity->GetEffectColor(), 0x7FFF00FFu);
    EXPECT_FLOAT_EQ(flame->color[0], 1.0f);
    EXPECT_FLOAT_EQ(flame->color[3], 0.5f);
    EXPECT_FLOAT_EQ(smoke->color[3], 1.0f);

    // Suspending by mode marks every effect; resuming clears the mark.
    entity->SetSuspended(1);
    EXPECT_TRUE(flame->flags & sfxFLAG_SUSPENDED_MODE1);
    entity->ClearSuspended(1);
    EXPECT_FALSE(flame->flags & sfxFLAG_SUSPENDED_MODE1);

    // Removal terminates at once; the entity is destroyed by the next purge.
    iaMANAGER::Get().RemoveObject(entity, nullptr);
    EXPECT_EQ(effects->Count(), 0);
}

TEST_F(SfxEntityEffects, ScriptMethodsStartStopHideAndPauseByName)
{
    m_registry->DeriveDesc("fx_spark", "sfx_base", Section(""));
    m_registry->DeriveDesc("fx_glow", "sfx_base", Section(""));
    Effect("fx_spark")->duration = 2.0f;
    Derive("torch", "entity", "sfx {\n spark = \"fx_spark\"\n glow = \"fx_glow\"\n}\n");
    entENTITY* entity = StartEntity("torch", "torch_1");
    ASSERT_NE(entity, nullptr);
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(entity->GetEffects());
    ASSERT_NE(effects, nullptr);
    sfxEFFECT* spark = effects->Find(dsSTRID("spark"));
    sfxEFFECT* glow = effects->Find(dsSTRID("glow"));
    ASSERT_TRUE(spark && glow);

    // A start resets the timer; an effect with a length loops.
    spark->timer = 1.0f;
    entity->StartSfx("spark");
    entity->StartSfx("glow");
    entity->StartSfx("no_such_effect");
    EXPECT_EQ(spark->flags, sfxFLAG_PLAYING | sfxFLAG_LOOPING);
    EXPECT_FLOAT_EQ(spark->timer, 0.0f);
    EXPECT_EQ(glow->flags, sfxFLAG_PLAYING);

    // Hiding the entity pauses and hides its effects; showing undoes both.
    entity->Hide();
    EXPECT_EQ(spark->flags & (sfxFLAG_PAUSED | sfxFLAG_HIDDEN), sfxFLAG_PAUSED | sfxFLAG_HIDDEN);
    entity->Show();
    EXPECT_EQ(spark->flags & (sfxFLAG_PAUSED | sfxFLAG_HIDDEN), 0u);

    entity->StopSfx("glow");
    EXPECT_FALSE(glow->flags & sfxFLAG_PLAYING);
    EXPECT_TRUE(spark->flags & sfxFLAG_PLAYING);
    entity->PlaySfxAll();
    EXPECT_TRUE(glow->flags & sfxFLAG_PLAYING);
    entity->StopSfxAll();
    EXPECT_FALSE((spark->flags | glow->flags) & sfxFLAG_PLAYING);
}

TEST_F(SfxEntityEffects, AListWithoutTimedEffectsNeverListens)
{
    m_registry->DeriveDesc("fx_plain", "sfx_base", Section(""));
    Derive("crate", "entity", "sfx = \"fx_plain\"");
    entENTITY* entity = StartEntity("crate", "crate_1");
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->GetEffects(), nullptr);
    EXPECT_FALSE(entity->GetFlags() & iaFLAG_LISTENER);
}

}   // namespace
