// The scene light manager: candidates, the ordinary and shadow selections,
// per-object light masks, the snapshot, the table's slots and the dump.

#include "engine/obj/obj_light_mng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/level/lvl_scene_record.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/render/rnd_frame.h"
#include "engine/video/vid_draw_desc.h"

namespace {

class LightMng : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mng.Init();
        m_camera.BuildFrustum();
        m_frame.cameraCount = 1;
        m_frame.cameras[0].camera = &m_camera;
    }
    void TearDown() override
    {
        for (objLIGHT* l : m_held)
            l->Release();
    }
    // A light of the table enabled for selection mode 1, 'distance' ahead
    // of the camera, with no range (every camera sees it). keep: the test
    // holds a reference besides the table's.
    objLIGHT* Light(float distance, int32_t priority = 0, bool shadow = false, int32_t limit = 1)
    {
        objLIGHT* l = shadow ? m_mng.CreateShadowLight() : m_mng.CreateLight();
        m_held.push_back(l);
        l->SetFlags(true, 0x1);
        l->desc->hasRange = 0;
        l->desc->matrix.SetTranslation(0.0f, 0.0f, -distance);
        l->desc->priority = priority;
        l->desc->shadowLimit = limit;
        return l;
    }
    std::vector<int32_t> Listed() const
    {
        const auto& list = m_mng.GetLightList(0);
        return std::vector<int32_t>(list.index, list.index + list.count);
    }
    std::vector<int32_t> Shadows() const
    {
        const auto& list = m_mng.GetShadowList(0);
        return std::vector<int32_t>(list.index, list.index + list.count);
    }

    objLIGHT_MNG m_mng;
    m3dCAMERA m_camera;
    rndFRAME m_frame;
    std::vector<objLIGHT*> m_held;
};

TEST_F(LightMng, UnlitLightsAreNeverCandidates)
{
    Light(1.0f)->desc->r = 0.0f;   // one channel off still lit
    objLIGHT* dark = Light(2.0f);
    dark->desc->r = dark->desc->g = dark->desc->b = 0.0f;
    Light(3.0f)->desc->intensity[1] = 0.0f;
    Light(4.0f)->desc->radiusFactor[0] = 0.0f;
    Light(5.0f)->SetFlags(false, 0x1);   // not enabled for the mode
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Listed(), std::vector<int32_t>{0});
    EXPECT_TRUE(dark->flags & 0x80);
    EXPECT_FALSE(m_held[0]->flags & 0x80);

    // A light with range behind the camera fails the camera test; in front
    // it passes.
    objLIGHT* behind = Light(-50.0f);
    behind->desc->hasRange = 1;
    objLIGHT* ahead = Light(50.0f);
    ahead->desc->hasRange = 1;
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Listed(), (std::vector<int32_t>{0, 6}));
    EXPECT_TRUE(behind->flags & 0x80);
}

TEST_F(LightMng, TheNearestTwentyFiveOfThirtyAndBrightnessAt5000)
{
    // Table order farthest first: the comparator puts the nearest first.
    for (int i = 0; i < 30; ++i)
        Light(float(100 - i));
    m_mng.SelectLights(m_frame);
    std::vector<int32_t> expected;
    for (int i = 29; i >= 5; --i)
        expected.push_back(i);
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(m_mng.GetFrameCounter(), 1u);
}

TEST_F(LightMng, PriorityThenBrightnessOrDistance)
{
    objLIGHT* far5000 = Light(90.0f, 5000);
    far5000->desc->intensity[0] = 4.0f;
    Light(10.0f, 5000);
    Light(5.0f, 7);
    Light(50.0f, 7);
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Listed(), (std::vector<int32_t>{0, 1, 2, 3}));   // 5000: brighter (0) first
    far5000->desc->intensity[0] = 0.5f;
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Listed(), (std::vector<int32_t>{1, 0, 2, 3}));
}

TEST_F(LightMng, ShadowLimitsByPriority)
{
    // Three shadow lights of limit 2 and one priority: a limit of 2 counts
    // as 3 until a limit-1 light is met.
    Light(1.0f, 3, true, 2);
    Light(2.0f, 3, true, 2);
    Light(3.0f, 3, true, 2);
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Shadows(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(Listed().empty());   // shadow lights are not ordinary ones

    // A limit-1 light of higher priority comes first: the limit is 2 again.
    Light(9.0f, 4, true, 1);
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Shadows(), (std::vector<int32_t>{3, 0, 1}));

    // Held only by the table: passed over.
    m_held[3]->Release();
    m_held.erase(m_held.begin() + 3);
    m_mng.SelectLights(m_frame);
    EXPECT_EQ(Shadows(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(LightMng, ObjectMasksPassTheHighBitsAndPickByScore)
{
    for (int i = 0; i < 4; ++i)
        Light(float(i + 1));
    m_held[2]->desc->intensity[0] = 10.0f;
    m_held[3]->desc->intensity[0] = 5.0f;
    m_mng.SelectLights(m_frame);
    ASSERT_EQ(Listed().size(), 4u);   // 0, 1, 2, 3 by distance
    const m3dV point = {0.0f, 0.0f, -1.0f};
    uint8_t count = 0, shadows = 0;
    EXPECT_EQ(m_mng.GetObjectLightMask(false, 0, 0xF600000Fu, point, 0, &count, &shadows, false, false), 0xF6000000u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(shadows, 3);   // of bits 25..28, 25, 26 and 28 are set
    // Scores: luma x intensities x attenuation at the point (no range:
    // r^2 / (r^2 + d^2)): 1, 0.5, 10 x 0.2, 5 x 0.1; the best two.
    EXPECT_EQ(m_mng.GetObjectLightMask(false, 0, 0xFu, point, 2, &count, nullptr, false, false), 0x5u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m_mng.GetObjectLightMask(false, 0, 0xFu, point, 9, &count, nullptr, false, false), 0xFu);
    EXPECT_EQ(m_mng.GetObjectLightMask(false, 0, 0xF600000Fu, point, 9, nullptr, nullptr, true, false), 0xFu);
    EXPECT_EQ(m_mng.GetObjectLightMask(false, 0, 0xF600000Fu, point, 9, nullptr, nullptr, false, true), 0xF6000000u);
    // The snapshot is empty until taken; the extra mask comes with it.
    m_mng.SetExtraMask(0, 0x1);
    EXPECT_EQ(m_mng.GetObjectLightMask(true, 0, 0x0, point, 9, nullptr, nullptr, false, false), 0u);
    m_mng.Snapshot();
    EXPECT_EQ(m_mng.GetLightSnapshot(0).count, 4);
    EXPECT_EQ(m_mng.GetObjectLightMask(true, 0, 0x0, point, 9, nullptr, nullptr, false, false), 0x1u);
    EXPECT_EQ(vidGetCameraCount(), 1);
    EXPECT_EQ(m_mng.GetTouchingLights(m3dBOX{{-1, -1, -1}, {1, 1, 1}}, 0), 0xFu);   // no range: every box
}

TEST_F(LightMng, DynamicLightIdsAndThePurge)
{
    Light(1.0f);
    Light(2.0f);
    Light(3.0f);
    // Slot 1 empties after its grace: first the light is disabled.
    m_held[1]->Release();
    m_held.erase(m_held.begin() + 1);
    m_mng.PurgeLights();
    EXPECT_EQ(m_mng.GetTableCount(), 3);
    EXPECT_FALSE((*m_mng.GetTableSlot(1))->flags & 0x3);
    m_mng.PurgeLights();
    EXPECT_EQ(*m_mng.GetTableSlot(1), nullptr);
    // A new light takes the middle slot and its index as id, which finds
    // it again.
    objLIGHT* reused = m_mng.CreateLight();
    m_held.push_back(reused);
    EXPECT_EQ(*m_mng.GetTableSlot(1), reused);
    EXPECT_EQ(reused->desc->id, 1);
    EXPECT_EQ(reused->desc->kind, objLIGHTD_DYNAMIC);
    EXPECT_TRUE(m_mng.IsValidHandle({1, 2}));
    EXPECT_FALSE(m_mng.IsValidHandle({1, 3}));
    EXPECT_FALSE(m_mng.IsValidHandle({2, 0}));
    objLIGHT* got = m_mng.GetLight({1, 1});
    EXPECT_EQ(got, reused);
    got->Release();
    // Trailing empty slots are cut.
    m_held.back()->Release();
    m_held.pop_back();
    m_held.back()->Release();
    m_held.pop_back();
    for (int i = 0; i < 3; ++i)
        m_mng.PurgeLights();
    EXPECT_EQ(m_mng.GetTableCount(), 1);
}

TEST_F(LightMng, SceneLightsAndTheDump)
{
    m3dBOX bounds = {{-10, -10, -10}, {10, 10, 10}};
    lvlSCENE_RECORD scene;
    scene.bounds = &bounds;
    scene.value = 7;
    scene.lights.Resize(3);
    scene.lights[1].matrix.SetTranslation(50.0f, 0.0f, 0.0f);   // outside, radius 1: listed
    scene.lights[2].matrix.SetTranslation(50.0f, 0.0f, 0.0f);
    scene.lights[2].baseRadius = 200.0f;   // too large to be listed
    EXPECT_TRUE(m_mng.LoadSceneLights(scene));
    EXPECT_EQ(m_mng.GetSceneLightCount(), 3);
    EXPECT_EQ(m_mng.GetOutsideList().Count(), 1);
    EXPECT_EQ(m_mng.GetOutsideList()[0], 1);
    EXPECT_EQ(scene.lights[2].id, 2);
    EXPECT_TRUE(scene.lights[2].flags & objLIGHTD_FROM_SCENE);
    EXPECT_EQ((*m_mng.GetSceneLightSlot(0))->flags & 0x3, 0x3u);
    EXPECT_EQ(m_mng.GetSceneValue(), 7u);

    objLIGHT* lamp = Light(2.0f);
    lamp->desc->name = "lamp";
    lamp->desc->type = objLIGHT_SPOT;
    lamp->desc->baseRadius = 2.5f;
    lamp->desc->intensity[0] = 3.0f;
    EXPECT_TRUE(m_mng.SetLightFlagsByName("lamp", true, 0x4));
    EXPECT_FALSE(m_mng.SetLightFlagsByName("nothing", true, 0x4));
    m_mng.SelectLights(m_frame);
    dsSTRING text;
    EXPECT_TRUE(m_mng.Dump(text));
    // The scene lights take part in the selection beside the table's own
    // (the one outside and out of its reach from the camera does not).
    EXPECT_STREQ(text.CStr(), "\n--------------------- LIGHTS CAMERA 0-------------------------"
                              "\nStatic:   Type: point  Radius: 1.00  Intensity: 1.00"
                              "\nDynamic: lamp  Type: spot  Radius: 2.50  Intensity: 3.00"
                              "\nStatic:   Type: point  Radius: 200.00  Intensity: 1.00"
                              "\n--------------------- LIGHTS CAMERA 1-------------------------");
    m_mng.Reset();
    EXPECT_EQ(m_mng.GetSceneLightCount(), 0);
    // Their table places went with them: only the lamp is left.
    int32_t held = 0;
    for (int32_t i = 0; i < m_mng.GetTableCount(); ++i)
        held += *m_mng.GetTableSlot(i) ? 1 : 0;
    EXPECT_EQ(held, 1);
    EXPECT_EQ(m_mng.GetLightList(0).count, 0);
}

}   // namespace
