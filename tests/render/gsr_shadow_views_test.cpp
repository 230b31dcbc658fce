// The light views of the shadow lights: a directional light's splits (how
// many, their flags and filter factors) and its static sun view, queued
// again only when the sun turns; a point light's bands and cube faces
// within its view bytes; a spot light's cone view; and the queue on
// the render driver's views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/draw/rend_driver.h"
#include "engine/render/gsr_shadow_views.h"

namespace {

gsSM_LIGHT Directional(float shadowDistance, int32_t splitCount)
{
    gsSM_LIGHT light;
    light.kind = gsSM_KIND_DIRECTIONAL;
    light.shadowDistance = shadowDistance;
    light.splitCount = splitCount;
    return light;
}

struct VIEWS {
    gsSM_VIEW_BANK_SIDE bank;
    uint8_t bytes[8];
    bool sunValid = false;
    m3dV sunDirection = {0.0f, 0.0f, 0.0f};
    VIEWS() { std::memset(bytes, 0xFF, sizeof bytes); }
    int32_t SplitBytes() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < 7; ++i)
            n += bytes[i] != 0xFF;
        return n;
    }
};

class ShadowViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_camera.SetNear(0.1f);
        m_camera.SetFar(500.0f);
        m_camera.SetFovXYDeg(90.0f, 60.0f);
        m_camera.BuildFrustum();
        m_input.camera = &m_camera;
        m_input.nearDistance = 0.1f;
        m_input.farDistance = 500.0f;
    }
    void Directional(const gsSM_LIGHT& light, VIEWS& views, rendVIEW_LIST* list = nullptr)
    {
        gsSM_VIEW_QUEUE queue(views.bank, list);
        gsSmPrepareDirectional(light, m_input, queue, views.bytes, views.sunValid, views.sunDirection);
    }

    m3dCAMERA m_camera;
    gsSM_VIEW_INPUT m_input;
};

}   // namespace

TEST_F(ShadowViews, DirectionalSplitsFollowTheSplitCountAndTheShadowDistance)
{
    struct CASE {
        float distance;
        int32_t count;
        int32_t splits;
    };
    for (const CASE& c : {CASE{150.0f, -1, 4}, CASE{151.0f, -1, 5}, CASE{75.0f, 0, 0}, CASE{75.0f, 2, 2}}) {
        VIEWS views;
        Directional(::Directional(c.distance, c.count), views);
        EXPECT_EQ(views.SplitBytes(), c.splits) << c.distance << " " << c.count;
        // Splits fill bytes 0 up; each view is orthographic.
        for (int32_t s = 0; s < c.splits; ++s) {
            ASSERT_NE(views.bytes[s], 0xFF);
            const gsSM_VIEW& view = views.bank.views[views.bytes[s]];
            EXPECT_TRUE(view.orthographic);
            EXPECT_EQ(view.partIndex, s);
            EXPECT_EQ(view.constant, gsSM_VIEW_CONSTANT);
        }
    }
}

TEST_F(ShadowViews, SizeClassThreeOrMoreMarksEverySplitForFarCasters)
{
    // With a shadow distance of 8 no split reaches past 9: only the size
    // class or the light's own switch marks them.
    struct CASE {
        int32_t sizeClass;
        uint8_t forceFar;
        bool marked;
    };
    for (const CASE& c : {CASE{1, 0, false}, CASE{3, 0, true}, CASE{4, 0, true}, CASE{1, 1, true}}) {
        gsSM_LIGHT light = ::Directional(8.0f, 3);
        light.forceFarCasters = c.forceFar;
        m_input.sizeClass = c.sizeClass;
        VIEWS views;
        Directional(light, views);
        ASSERT_EQ(views.SplitBytes(), 3);
        for (int32_t s = 0; s < 3; ++s) {
            const uint32_t flags = views.bank.views[views.bytes[s]].flags;
            EXPECT_EQ((flags & gsSM_VIEW_FAR_CASTERS) != 0, c.marked) << c.sizeClass << " " << s;
            EXPECT_EQ(flags & gsSM_VIEW_SPLIT, gsSM_VIEW_SPLIT);
            EXPECT_EQ(flags & gsSM_VIEW_STATIC_RECORD, 0u);
            EXPECT_EQ(views.bank.views[views.bytes[s]].sizeClass, c.sizeClass);
        }
    }
    // A long split is marked whatever the class; a static record adds 0x400.
    gsSM_LIGHT light = ::Directional(500.0f, 2);
    light.staticIndex = 0;
    m_input.sizeClass = 0;
    VIEWS views;
    Directional(light, views);
    const uint32_t last = views.bank.views[views.bytes[1]].flags;
    EXPECT_EQ(last, gsSM_VIEW_SPLIT | gsSM_VIEW_STATIC_RECORD | gsSM_VIEW_FAR_CASTERS);
}

TEST_F(ShadowViews, FilterFactorsArePlainUntilTheSoftFilterIsOn)
{
    gsSM_LIGHT light = ::Directional(100.0f, 4);
    light.blurScale = 1.0f;
    VIEWS plain;
    Directional(light, plain);
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_FLOAT_EQ(plain.bank.views[plain.bytes[s]].filterFactor, 1.7f) << s;
    m_input.softFilter = true;
    VIEWS soft;
    Directional(light, soft);
    const float expected[4] = {1.7f * 3.0f, 1.6f * 1.7f, 1.3f * 1.7f, 1.1f * 1.7f};
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_NEAR(soft.bank.views[soft.bytes[s]].filterFactor, expected[s], 1e-5f) << s;
}

TEST_F(ShadowViews, TheStaticSunViewIsQueuedAgainOnlyWhenTheSunTurns)
{
    const m3dBOX bounds = {{-10.0f, 0.0f, -10.0f}, {10.0f, 5.0f, 10.0f}};
    m_input.staticBounds = &bounds;
    m_input.final = true;
    gsSM_LIGHT light = ::Directional(75.0f, 0);
    VIEWS views;
    Directional(light, views);
    ASSERT_NE(views.bytes[7], 0xFF);
    const gsSM_VIEW& sun = views.bank.views[views.bytes[7]];
    EXPECT_EQ(sun.flags, gsSM_VIEW_SUN);
    EXPECT_EQ(sun.limits[0], gsSM_SUN_RANGE);
    EXPECT_TRUE(views.sunValid);

    // The same sun: nothing queued.
    views.bytes[7] = 0xFF;
    Directional(light, views);
    EXPECT_EQ(views.bytes[7], 0xFF);
    // Turned by more than 1e-6 on an axis, with a static record: 0xac04.
    light.direction.x += 1e-3f;
    light.staticIndex = 2;
    Directional(light, views);
    ASSERT_NE(views.bytes[7], 0xFF);
    EXPECT_EQ(views.bank.views[views.bytes[7]].flags, gsSM_VIEW_SUN_STATIC);
    // Without static casters there is no sun view.
    m_input.staticBounds = nullptr;
    VIEWS none;
    Directional(light, none);
    EXPECT_EQ(none.bytes[7], 0xFF);
}

TEST_F(ShadowViews, PointLightsTakeBandsThenEveryFaceTheCameraSees)
{
    gsSM_LIGHT light;
    light.kind = gsSM_KIND_POINT;
    light.position = {0.0f, 0.0f, -20.0f};
    light.range = 30.0f;
    light.boundingRadius = 30.0f;
    light.splitCount = -1;
    m_input.final = true;
    VIEWS views;
    gsSM_VIEW_QUEUE queue(views.bank, nullptr);
    gsSmPreparePoint(light, m_input, queue, views.bytes);
    // Two bands (radius above 25) first, then the faces.
    ASSERT_NE(views.bytes[0], 0xFF);
    ASSERT_NE(views.bytes[1], 0xFF);
    for (int32_t b = 0; b < 2; ++b) {
        const gsSM_VIEW& band = views.bank.views[views.bytes[b]];
        EXPECT_EQ(band.part, gsSM_PART_BAND);
        EXPECT_FLOAT_EQ(band.depthOffset, -0.002f);
        EXPECT_EQ(band.flags, gsSM_VIEW_SPLIT);
    }
    int32_t faces = 0;
    for (int32_t i = 2; i < 8; ++i) {
        if (views.bytes[i] == 0xFF)
            continue;
        const gsSM_VIEW& face = views.bank.views[views.bytes[i]];
        EXPECT_EQ(face.part, gsSM_PART_FACE);
        EXPECT_FALSE(face.orthographic);
        ++faces;
    }
    EXPECT_GT(faces, 0);

    // The camera inside the light sees all six faces: with the two bands
    // they fill the eight bytes, each face once (a point light has no sun
    // view to keep byte 7 for).
    gsSM_LIGHT around = light;
    around.position = {0.0f, 0.0f, -5.0f};
    VIEWS all;
    gsSM_VIEW_QUEUE allQueue(all.bank, nullptr);
    gsSmPreparePoint(around, m_input, allQueue, all.bytes);
    uint32_t seen = 0;
    for (int32_t i = 2; i < 8; ++i) {
        ASSERT_NE(all.bytes[i], 0xFF) << i;
        const gsSM_VIEW& face = all.bank.views[all.bytes[i]];
        ASSERT_EQ(face.part, gsSM_PART_FACE);
        seen |= 1u << face.partIndex;
    }
    EXPECT_EQ(seen, 0x3Fu);
    // Each face's camera is its own: placed along its axis with the 90
    // degree lens, as a camera set up for that face alone.
    for (int32_t i = 2; i < 8; ++i) {
        const gsSM_VIEW& face = all.bank.views[all.bytes[i]];
        gsSM_VIEW alone;
        static const m3dV kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        const m3dV axis = kAxes[face.partIndex];
        const m3dV reference = std::fabs(axis.y) > 0.99f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
        m3dV x = m3dV::Cross(axis, reference);
        x.NormalizeOrUp();
        alone.camera.SetAxes(around.position, m3dV::Cross(x, axis), x, axis);
        alone.camera.SetNear(std::max(around.nearDistance, 0.02f));
        alone.camera.SetFar(around.range);
        alone.camera.SetFovXYDeg(90.0f, 90.0f);
        alone.camera.BuildFrustum();
        const m3dFRUSTUM& got = face.camera.GetFrustum();
        const m3dFRUSTUM& want = alone.camera.GetFrustum();
        for (int32_t k = 0; k < 8; ++k) {
            const m3dV d = got.corners[k] - want.corners[k];
            EXPECT_LT(d.LengthSq(), 1e-8f) << "face " << face.partIndex << " corner " << k;
        }
        EXPECT_NEAR(face.camera.GetDirection().x, axis.x, 1e-6f);
        EXPECT_NEAR(face.camera.GetDirection().y, axis.y, 1e-6f);
        EXPECT_NEAR(face.camera.GetDirection().z, axis.z, 1e-6f);
    }

    // Behind the camera (it looks along -z) a light gets no band and no
    // face it could see.
    gsSM_LIGHT behind = light;
    behind.position = {0.0f, 0.0f, 70.0f};
    m_input.final = false;
    VIEWS none;
    gsSM_VIEW_QUEUE noneQueue(none.bank, nullptr);
    gsSmPreparePoint(behind, m_input, noneQueue, none.bytes);
    EXPECT_EQ(none.SplitBytes(), 0);

    // Small maps (class 3) take no band, and a point light's filter factor
    // is its blur scale times 2.7 once soft.
    m_input.sizeClass = 3;
    m_input.softFilter = true;
    VIEWS small;
    gsSM_VIEW_QUEUE smallQueue(small.bank, nullptr);
    gsSmPreparePoint(light, m_input, smallQueue, small.bytes);
    ASSERT_NE(small.bytes[0], 0xFF);
    const gsSM_VIEW& first = small.bank.views[small.bytes[0]];
    EXPECT_EQ(first.part, gsSM_PART_FACE);
    EXPECT_NE(first.flags & gsSM_VIEW_FAR_CASTERS, 0u);
    EXPECT_NEAR(first.filterFactor, 2.7f * 1.7f, 1e-5f);
}

TEST_F(ShadowViews, SpotLightsGetOneConeViewWithTheirRangeLimits)
{
    gsSM_LIGHT light;
    light.kind = gsSM_KIND_SPOT;
    light.position = {0.0f, 5.0f, -10.0f};
    light.direction = {0.0f, -1.0f, 0.0f};
    light.range = 20.0f;
    light.innerRange = 10.0f;
    light.coneAngle = 1.0f;
    light.nearDistance = 0.5f;
    VIEWS views;
    gsSM_VIEW_QUEUE queue(views.bank, nullptr);
    gsSmPrepareSpot(light, m_input, queue, views.bytes);
    ASSERT_NE(views.bytes[0], 0xFF);
    const gsSM_VIEW& cone = views.bank.views[views.bytes[0]];
    EXPECT_EQ(cone.part, gsSM_PART_CONE);
    EXPECT_EQ(cone.limits[0], 20.0f);
    EXPECT_EQ(cone.limits[1], 15.0f);
    EXPECT_EQ(cone.flags, gsSM_VIEW_SPLIT | gsSM_VIEW_FAR_CASTERS);
    EXPECT_NEAR(cone.camera.GetFovDeg(), 57.29578f, 1e-3f);
}

TEST_F(ShadowViews, ViewsAreQueuedOnTheRenderDriversListWhileItHasRoom)
{
    rendVIEW_LIST list;
    rendDRIVER::AddView(list, m_camera, rendVIEW_PRIMARY_0, 0, rendVIEW_VALUES{});
    VIEWS views;
    Directional(::Directional(100.0f, 3), views, &list);
    ASSERT_EQ(list.count, 4);
    // Each byte is the view's place in the list, its record in the bank
    // there; the list's view carries the queue's values.
    for (int32_t s = 0; s < 3; ++s) {
        const uint8_t at = views.bytes[s];
        ASSERT_GE(at, 1);
        ASSERT_LT(at, 4);
        EXPECT_EQ(list.views[at].flags, views.bank.views[at].flags);
        EXPECT_EQ(list.views[at].floats[0], gsSM_VIEW_CONSTANT);
        EXPECT_EQ(list.views[at].floats[1], views.bank.views[at].filterFactor);
        EXPECT_EQ(list.views[at].bytes2[0], 1) << "an orthographic split's bias kind";
    }
    // A spot light's cone is a perspective view: bias kind 2.
    gsSM_LIGHT spot;
    spot.kind = gsSM_KIND_SPOT;
    spot.position = {0.0f, 5.0f, -10.0f};
    spot.direction = {0.0f, -1.0f, 0.0f};
    spot.range = 20.0f;
    VIEWS cone;
    gsSM_VIEW_QUEUE coneQueue(cone.bank, &list);
    gsSmPrepareSpot(spot, m_input, coneQueue, cone.bytes);
    ASSERT_EQ(cone.bytes[0], 4);
    EXPECT_EQ(list.views[4].bytes2[0], 2);
    // A full list takes no more: the bytes stay none.
    while (list.count < rendVIEW_LIST::kMaxViews && rendDRIVER::AddView(list, m_camera, 0, 0, rendVIEW_VALUES{}) >= 0) {
    }
    ASSERT_EQ(list.count, rendVIEW_LIST::kMaxViews);
    VIEWS full;
    Directional(::Directional(100.0f, 3), full, &list);
    EXPECT_EQ(full.SplitBytes(), 0);
}
