// The particle light sets: a record registers with its views' selected
// lights once, or again at its randomised interval; a change of the
// selection registers it again with its values following their lights;
// the binding makes and drops the light record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_lights.h"
#include "engine/fx/part_system.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr float kLightDt = 0.016f;

// Light keys: the particles only compare them.
constexpr uint32_t kLightA = 1, kLightB = 2, kLightC = 3;

partLIGHT_SELECTION Selection(std::initializer_list<uint32_t> lights)
{
    partLIGHT_SELECTION selection;
    for (const uint32_t light : lights)
        selection.lights[selection.count++] = light;
    return selection;
}

bool Listed(const partEMITTER* record, int32_t view, int32_t light)
{
    const std::vector<partEMITTER*>& list = partGetLightList(view, light, 0);
    return std::find(list.begin(), list.end(), record) != list.end();
}

class PartLights : public ::testing::Test {
protected:
    void SetUp() override
    {
        sfxReleaseAllEmitters();
        m_desc = dsREF_PTR<DParticles>(new DParticles());
        m_desc->flags |= partDESC_USE_DYNAMIC_LIGHT;
        m_desc->timeLife = partVALUE(1.5f, 0.0f);
        m_desc->Finish();
        m_record = new partEMITTER();
        m_desc->Bind(m_record, &m_root);
    }
    void TearDown() override
    {
        m_record->Release();
        partPrepareLightSets(nullptr, 0);
        sfxReleaseAllEmitters();
    }
    // One frame of view 0 with `selection`: the preparation and the
    // record's registration step on thread 0.
    void Frame(const partLIGHT_SELECTION& selection, float dt = kLightDt)
    {
        partPrepareLightSets(&selection, 1);
        partUpdateEmitterLights(0, *m_record, 1, dt);
    }

    m3dOBJECT m_root;
    dsREF_PTR<DParticles> m_desc;
    partEMITTER* m_record = nullptr;
};

TEST_F(PartLights, AShortLivedEmitterRegistersOnceThenOnlyWhenTheSelectionChanges)
{
    ASSERT_NE(m_record->lightRecord, nullptr);
    const partLIGHT_SELECTION ab = Selection({kLightA, kLightB});
    Frame(ab);
    EXPECT_TRUE(Listed(m_record, 0, 0) && Listed(m_record, 0, 1));
    EXPECT_FALSE(Listed(m_record, 0, 2));
    EXPECT_TRUE(m_record->lightRecord->registered[0]);
    EXPECT_EQ(m_record->lightRecord->countdown, FLT_MAX);
    EXPECT_FALSE(m_record->lightRecord->registered[1]);
    for (int frame = 0; frame < 3; ++frame) {
        Frame(ab);
        EXPECT_FALSE(partLightSetChanged(0));
        EXPECT_FALSE(Listed(m_record, 0, 0) || Listed(m_record, 0, 1));
    }

    // The two lights swap places: each keeps its value.
    m_record->lightRecord->value[0][0] = 0.2f;
    m_record->lightRecord->value[0][1] = 0.9f;
    Frame(Selection({kLightB, kLightA}));
    EXPECT_TRUE(partLightSetChanged(0));
    EXPECT_EQ(partGetLightMapping(0, 0), 1);
    EXPECT_EQ(partGetLightMapping(0, 1), 0);
    EXPECT_TRUE(Listed(m_record, 0, 0) && Listed(m_record, 0, 1));
    EXPECT_FLOAT_EQ(m_record->lightRecord->value[0][0], 0.9f);
    EXPECT_FLOAT_EQ(m_record->lightRecord->value[0][1], 0.2f);

    // A light that enters starts at 0.5; one that left is forgotten.
    Frame(Selection({kLightB, kLightC}));
    EXPECT_EQ(partGetLightMapping(0, 1), -1);
    EXPECT_FLOAT_EQ(m_record->lightRecord->value[0][0], 0.9f);
    EXPECT_FLOAT_EQ(m_record->lightRecord->value[0][1], partLIGHT_NEW_VALUE);
    EXPECT_EQ(partGetSelectedLight(0, 1), kLightC);
    EXPECT_EQ(partGetSelectedLight(0, 2), 0u);
}

TEST_F(PartLights, ALongerLivedEmitterRefreshesAtAnIntervalOfItsLoad)
{
    m_desc->timeLife = partVALUE(3.0f, 0.0f);
    const partLIGHT_SELECTION a = Selection({kLightA});
    Frame(a);
    // No particles and no extent: (1 + 32/32) x (1 + 8/8) x 0.4, times
    // 0.75 to 1.25.
    const float countdown = m_record->lightRecord->countdown;
    EXPECT_GE(countdown, 1.2f);
    EXPECT_LE(countdown, 2.0f);
    // Registered views are not listed again when the interval ends.
    Frame(a, countdown + 0.1f);
    EXPECT_FALSE(Listed(m_record, 0, 0));
    m_record->lightRecord->registered[0] = false;
    for (int32_t i = 0; i < 40; ++i)
        m_record->particles.Push();
    m_record->box.min = m3dV{0.0f, 0.0f, 0.0f};
    m_record->box.max = m3dV{10.0f, 0.0f, 0.0f};
    Frame(a, 3.0f);
    EXPECT_TRUE(Listed(m_record, 0, 0));
    // Many particles and a large extent: 0.4 x 0.75 to 1.25.
    EXPECT_GE(m_record->lightRecord->countdown, 0.3f - 1e-6f);
    EXPECT_LE(m_record->lightRecord->countdown, 0.5f + 1e-6f);
}

TEST_F(PartLights, RebindingWithoutUseDynamicDropsTheLightRecordAndItsEntries)
{
    Frame(Selection({kLightA}));
    ASSERT_TRUE(Listed(m_record, 0, 0));
    m_desc->flags &= ~partDESC_USE_DYNAMIC_LIGHT;
    m_desc->Bind(m_record, &m_root);
    EXPECT_EQ(m_record->lightRecord, nullptr);
    EXPECT_FALSE(Listed(m_record, 0, 0));
    // Without a record nothing registers.
    Frame(Selection({kLightA}));
    EXPECT_FALSE(Listed(m_record, 0, 0));
    // A record that goes leaves no entry behind.
    m_desc->flags |= partDESC_USE_DYNAMIC_LIGHT;
    m_desc->Bind(m_record, &m_root);
    Frame(Selection({kLightB}));
    ASSERT_TRUE(Listed(m_record, 0, 0));
    auto* other = new partEMITTER();
    m_desc->Bind(other, &m_root);
    partUpdateEmitterLights(0, *other, 1, kLightDt);
    ASSERT_EQ(partGetLightList(0, 0, 0).size(), 2u);
    sfxGetEmitterTable().Free(other->GetSlotIndex(), other);
    other->Release();
    EXPECT_EQ(partGetLightList(0, 0, 0), (std::vector<partEMITTER*>{m_record}));
}

}   // namespace
