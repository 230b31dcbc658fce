// Test support for the effect tests: the entity test with the effect
// registry, the entities' effect lists and effect files served from memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/memory_files.h"

namespace sfx_test {

class SfxTest : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_files.ignoreFolders = true;
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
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
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        EntityTest::TearDown();
    }

    // The prototype of a registered effect description.
    sfxDESC* Effect(const char* name) { return sfxGetDesc(m_registry->FindDesc(name)); }

    // The effect files of a class's inline list.
    std::vector<std::string> Files(const char* cls)
    {
        std::vector<std::string> files;
        if (const entity* desc = dynamic_cast<entity*>(Desc(cls)))
            for (const entSFX_ENTRY& entry : desc->GetInlineEffects())
                files.push_back(entry.file.CStr());
        return files;
    }

    // The effect list of a started entity of a new class with the text.
    sfxENTITY_EFFECTS* StartWith(const char* cls, const std::string& text)
    {
        Derive(cls, "entity", text);
        entENTITY* entity = StartEntity(cls, cls);
        return entity ? sfxGetEntityEffects(entity) : nullptr;
    }

    tvxtest::MEMORY_FILES m_files;
    sfxDESC_REGISTRY* m_registry = nullptr;
};

}   // namespace sfx_test
