// The scene's lights as the particles see them: the keys of a view's
// selected lights, the strongest light at an emitter (ordinary lights at
// full weight, selected ones by the emitter's visibility of them) and the
// emitter's two light registers, from that light or its own light1.
#include <gtest/gtest.h>

#include <memory>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_light_vis_scene.h"
#include "engine/fx/part_lights.h"
#include "engine/obj/obj_light.h"

namespace {

objLIGHT_DESC Light(int32_t type, m3dV at, float radius, float rgb, float intensity = 1.0f)
{
    objLIGHT_DESC light;
    light.type = type;
    light.matrix.SetTranslation(at.x, at.y, at.z);
    light.baseRadius = radius;
    light.r = light.g = light.b = rgb;
    light.intensity[0] = intensity;
    return light;
}

// A record of a unit box at the origin, its description's flags set.
struct SCENE_RECORD {
    explicit SCENE_RECORD(uint32_t flags)
    {
        desc.flags |= flags;
        e->desc = &desc;
        e->box.min = m3dV{-0.5f, -0.5f, -0.5f};
        e->box.max = m3dV{0.5f, 0.5f, 0.5f};
        if (flags & partDESC_USE_DYNAMIC_LIGHT)
            e->lightRecord = std::make_unique<partLIGHT_RECORD>();
    }
    ~SCENE_RECORD()
    {
        e->desc = nullptr;
        e->Release();
    }
    DParticles desc;
    partEMITTER* e = new partEMITTER();
};

}   // namespace

TEST(PartLightVisScene, SelectionKeysTellListsAndIdsApartAndHoldFour)
{
    objLIGHT_DESC lights[6];
    for (int32_t i = 0; i < 6; ++i)
        lights[i].SetIdKind(uint16_t(i % 3), i < 3 ? objLIGHTD_STATIC : objLIGHTD_DYNAMIC);
    const partLIGHT_SELECTION selection = partSelectionOfLights(lights, 6);
    ASSERT_EQ(selection.count, partVIEW_LIGHTS);
    for (int32_t j = 0; j < selection.count; ++j) {
        EXPECT_NE(selection.lights[j], 0u) << j;
        for (int32_t k = 0; k < j; ++k)
            EXPECT_NE(selection.lights[j], selection.lights[k]) << j << " " << k;
    }
    // Static id 0 and dynamic id 0 differ; the same light keeps its key.
    EXPECT_EQ(selection.lights[3], partLightKey(lights[3]));
    EXPECT_EQ(partSelectionOfLights(nullptr, 3).count, 0);
    EXPECT_EQ(partSelectSceneLights(nullptr, nullptr), 0);
}

TEST(PartLightVisScene, TheStrongestLightThatReachesTheEmitterWins)
{
    SCENE_RECORD r(partDESC_USE_DYNAMIC_LIGHT);
    struct CASE {
        const char* what;
        objLIGHT_DESC ordinary;
        objLIGHT_DESC selected;
        float visibility;   // the record's value for the selected light
        int winner;         // 0 none, 1 ordinary, 2 selected
        float factor;
    };
    const m3dV far{20.0f, 0.0f, 0.0f};
    const CASE cases[] = {
        {"a point light out of reach counts for nothing", Light(objLIGHT_POINT, far, 5.0f, 1.0f),
         Light(objLIGHT_POINT, far, 5.0f, 1.0f), 1.0f, 0, 1.0f},
        {"a directional light reaches everywhere", Light(objLIGHT_DIRECT, far, 5.0f, 1.0f),
         Light(objLIGHT_POINT, far, 5.0f, 1.0f), 1.0f, 1, 1.0f},
        {"a selected light weighted by its visibility", Light(objLIGHT_POINT, m3dV{1, 0, 0}, 10.0f, 0.2f),
         Light(objLIGHT_POINT, m3dV{1, 0, 0}, 10.0f, 1.0f), 0.5f, 2, 0.5f},
        {"a light the emitter cannot see gives way", Light(objLIGHT_POINT, m3dV{1, 0, 0}, 10.0f, 0.2f),
         Light(objLIGHT_POINT, m3dV{1, 0, 0}, 10.0f, 1.0f), 0.0f, 1, 1.0f},
        {"an equal later light does not replace the first", Light(objLIGHT_NO_ATTENUATION, far, 1.0f, 1.0f),
         Light(objLIGHT_NO_ATTENUATION, far, 1.0f, 1.0f), 1.0f, 1, 1.0f},
        {"a black light never wins", Light(objLIGHT_DIRECT, far, 1.0f, 0.0f), Light(objLIGHT_DIRECT, far, 1.0f, 0.0f),
         1.0f, 0, 1.0f},
    };
    for (const CASE& c : cases) {
        r.e->lightRecord->value[0][0] = c.visibility;
        partSCENE_LIGHTS lights{&c.ordinary, 1, &c.selected, 1};
        float factor = -1.0f;
        const objLIGHT_DESC* best = partFindStrongestLight(*r.e, 0, lights, factor);
        const objLIGHT_DESC* expected = c.winner == 1 ? &c.ordinary : c.winner == 2 ? &c.selected : nullptr;
        EXPECT_EQ(best, expected) << c.what;
        EXPECT_FLOAT_EQ(factor, c.factor) << c.what;
    }
    // The selected lights of the other view are weighted by its own values.
    const objLIGHT_DESC dark = Light(objLIGHT_DIRECT, far, 1.0f, 0.1f);
    const objLIGHT_DESC bright = Light(objLIGHT_DIRECT, far, 1.0f, 1.0f);
    r.e->lightRecord->value[1][0] = 0.05f;
    float factor = 0.0f;
    EXPECT_EQ(partFindStrongestLight(*r.e, 1, partSCENE_LIGHTS{&dark, 1, &bright, 1}, factor), &dark);
    // A record without a valid box is lit by nothing.
    r.e->box.min = m3dV{1, 1, 1};
    r.e->box.max = m3dV{-1, -1, -1};
    EXPECT_EQ(partFindStrongestLight(*r.e, 0, partSCENE_LIGHTS{&bright, 1, nullptr, 0}, factor), nullptr);
    EXPECT_FLOAT_EQ(factor, 1.0f);
}

TEST(PartLightVisScene, TheRegistersHoldTheChosenLightOrTheEmittersOwn)
{
    const objLIGHT_DESC lamp = Light(objLIGHT_POINT, m3dV{1.0f, 2.0f, 0.0f}, 8.0f, 0.5f, 2.0f);
    const partSCENE_LIGHTS lights{nullptr, 0, &lamp, 1};
    float out[2][4];

    // useDynamic: the strongest light, its colour x intensity, the factor.
    {
        SCENE_RECORD r(partDESC_USE_DYNAMIC_LIGHT);
        r.e->lightRecord->value[0][0] = 0.75f;
        partEmitterLightRegisters(*r.e, 0, lights, out);
        EXPECT_FLOAT_EQ(out[0][0], 1.0f);
        EXPECT_FLOAT_EQ(out[0][1], 2.0f);
        EXPECT_FLOAT_EQ(out[0][3], 8.0f);
        EXPECT_FLOAT_EQ(out[1][0], 1.0f);
        EXPECT_FLOAT_EQ(out[1][3], 0.75f);
        // Unseen (visibility 0): no light at all.
        r.e->lightRecord->value[0][0] = 0.0f;
        partEmitterLightRegisters(*r.e, 0, lights, out);
        EXPECT_FLOAT_EQ(out[1][3], 0.0f);
        EXPECT_FLOAT_EQ(out[0][3], 0.0f);
    }
    // A description with no light of its own (the defaults) has none.
    {
        SCENE_RECORD r(0);
        partEmitterLightRegisters(*r.e, 0, lights, out);
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(out[i][k], 0.0f) << i << k;
    }
    // light1: lightPos from the emitter (through its frame in local space),
    // the radius at least 0.001, the colour over 255, always seen.
    {
        SCENE_RECORD r(0);
        r.desc.lightPos = m3dV{0.0f, 1.0f, 0.0f};
        r.desc.lightColor.value[0] = 255.0f;
        r.desc.lightColor.value[1] = 51.0f;
        r.e->position = m3dV{3.0f, 0.0f, 0.0f};
        partEmitterLightRegisters(*r.e, 0, lights, out);
        EXPECT_FLOAT_EQ(out[0][0], 3.0f);
        EXPECT_FLOAT_EQ(out[0][1], 1.0f);
        EXPECT_FLOAT_EQ(out[0][3], 0.001f);
        EXPECT_FLOAT_EQ(out[1][0], 1.0f);
        EXPECT_NEAR(out[1][1], 0.2f, 1e-6f);
        EXPECT_FLOAT_EQ(out[1][3], 1.0f);
        r.desc.lightRadius.value = 4.0f;
        r.e->flags2 |= partFLAG2_LOCAL_SPACE;
        r.e->localMatrix.SetTranslation(0.0f, 0.0f, 10.0f);
        partEmitterLightRegisters(*r.e, 0, lights, out);
        EXPECT_FLOAT_EQ(out[0][2], 10.0f);
        EXPECT_FLOAT_EQ(out[0][3], 4.0f);
    }
}
