// Reading the baked light of the level: at a hit, on the surface nearest
// to a point, the ambient layers and their mix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/fx/fx_light_sample.h"
#include "engine/obj/obj_ambient.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "tests/fx/fx_lit_surface.h"
#include "tests/support/static_mesh_world.h"

namespace {

class FxLightSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        objSetPhysWorld(&m_world);
    }
    void TearDown() override
    {
        m_scene.staticObjects.Clear();
        objSetPhysWorld(nullptr);
        objSetScene(nullptr);
    }
    // The floor as the level's only static object.
    void Level(fxLIT_FLOOR& floor)
    {
        m_scene.staticObjects.Clear();
        m_scene.staticObjects.Push(&floor.node);
    }
    static cdtRESULT OnFloor(const m3dV& p)
    {
        cdtRESULT hit;
        hit.Set(nullptr, 0, 1.0f, p, 0, cdtHIT | cdtKIND_FACE);
        return hit;
    }

    objSCENE m_scene;
    phystest::STATIC_MESH_WORLD m_world;
};

TEST_F(FxLightSample, TheLightmapAtAHit)
{
    // Grey light; the direction straight out of the surface, sky share 0x40.
    fxLIT_FLOOR floor(0xFF808080u, 0x408080FFu);
    Level(floor);
    fxSURFACE_LIGHT light;
    ASSERT_TRUE(fxReadHitLight(OnFloor({0.5f, 0.0f, 0.5f}), light));
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(light.colour[ch], fxLIT_FLOOR_GREY, 1e-4f);
    EXPECT_EQ(light.colour[3], 1.0f);
    EXPECT_NEAR(light.weight, 64.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(light.intensity, fxLIT_FLOOR_GREY / 2.5f, 1e-4f) << "brightest over maxIntensity";
    EXPECT_NEAR(light.direction.y, 1.0f, 1e-2f);

    // A damaged texel (alpha 0 blows the decoded colour up) is held.
    fxLIT_FLOOR burnt(0x00FFFFFFu, 0xFF8080FFu);
    Level(burnt);
    ASSERT_TRUE(fxReadHitLight(OnFloor({0.5f, 0.0f, 0.5f}), light));
    EXPECT_EQ(light.colour[0], 64.0f);
    EXPECT_EQ(light.weight, 1.0f);
    EXPECT_EQ(light.intensity, 1.0f);

    // No lightmap, or no hit: false, and nothing of an earlier read stays.
    fxLIT_FLOOR plain(0xFF808080u, 0x408080FFu, false);
    Level(plain);
    EXPECT_FALSE(fxReadHitLight(OnFloor({0.5f, 0.0f, 0.5f}), light));
    EXPECT_EQ(light.colour[0], 0.0f);
    EXPECT_EQ(light.weight, 0.0f);
    cdtRESULT none;
    none.Clear();
    EXPECT_FALSE(fxReadHitLight(none, light));
    // A point result names object 0 and face 0 without meaning them.
    Level(floor);
    cdtRESULT point;
    point.SetPoint({0.5f, 0.0f, 0.5f});
    EXPECT_FALSE(fxReadHitLight(point, light));
}

TEST_F(FxLightSample, TheNearestSurfaceWithinTheRadius)
{
    fxLIT_FLOOR floor(0xFF808080u, 0x408080FFu);
    Level(floor);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        m3dV point;
        float radius;
        bool found;
    } cases[] = {
        {{0.5f, 0.3f, 0.5f}, 0.5f, true},  {{0.5f, 0.3f, 0.5f}, 0.2f, false},
        {{0.5f, -0.4f, 0.5f}, 0.5f, true},   // from below as well
        {{0.5f, 0.3f, 0.5f}, 0.0f, false}, {{0.5f, 0.3f, 0.5f}, -1.0f, false},
        {{0.5f, 0.3f, 0.5f}, nan, false},  {{nan, 0.3f, 0.5f}, 0.5f, false},
    };
    for (const auto& c : cases) {
        cdtFILTER filter(fxLIGHT_SEARCH_QUERY, fxLIGHT_SEARCH_GROUPS, fxLIGHT_SEARCH_TYPES);
        fxSURFACE_LIGHT light;
        EXPECT_EQ(fxReadLightNear(c.point, c.radius, filter, light), c.found) << c.point.y << " " << c.radius;
        EXPECT_NEAR(light.colour[0], c.found ? fxLIT_FLOOR_GREY : 0.0f, 1e-4f);
    }
    // The nearest surface without a lightmap gives none.
    fxLIT_FLOOR plain(0xFF808080u, 0x408080FFu, false);
    Level(plain);
    cdtFILTER filter(fxLIGHT_SEARCH_QUERY, fxLIGHT_SEARCH_GROUPS, fxLIGHT_SEARCH_TYPES);
    fxSURFACE_LIGHT light;
    EXPECT_FALSE(fxReadLightNear({0.5f, 0.3f, 0.5f}, 0.5f, filter, light));
}

TEST_F(FxLightSample, TheAmbientLayersMixedBySkyShare)
{
    float indoor[4], outdoor[4];
    fxReadAmbientLayers({0.0f, 1.0f, 0.0f}, indoor, outdoor);
    EXPECT_EQ(indoor[0], 0.0f) << "no light manager: no ambient";

    ASSERT_TRUE(objLIGHT_MNG::Create());
    objAMBIENT ambient;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (int ch = 0; ch < 4; ++ch) {
        ambient.colours[objAMBIENT::kIndoor + 2][ch] = red[ch];   // +Y
        ambient.colours[objAMBIENT::kOutdoor + 2][ch] = green[ch];
    }
    objLIGHT_MNG::Get()->SetAmbient(0, ambient, true);
    const struct {
        m3dV normal;
        float up;   // the +Y side's share
    } normals[] = {{{0.0f, 1.0f, 0.0f}, 1.0f},
                   {{0.0f, 5.0f, 0.0f}, 1.0f},
                   {{0.0f, -1.0f, 0.0f}, 0.0f},
                   {{0.0f, 0.0f, 0.0f}, 1.0f}};   // no direction: straight up
    for (const auto& n : normals) {
        fxReadAmbientLayers(n.normal, indoor, outdoor);
        EXPECT_NEAR(indoor[0], n.up, 1e-5f) << n.normal.y;
        EXPECT_NEAR(outdoor[1], n.up, 1e-5f) << n.normal.y;
    }
    objLIGHT_MNG::Destroy();

    // Three quarters indoor, a quarter outdoor, plus the baked colour.
    fxSURFACE_LIGHT light;
    light.weight = 0.25f;
    light.colour[2] = 0.5f;
    light.colour[3] = 1.0f;
    float mixed[4];
    fxMixSurfaceLight(light, red, green, mixed);
    EXPECT_NEAR(mixed[0], 0.75f, 1e-6f);
    EXPECT_NEAR(mixed[1], 0.25f, 1e-6f);
    EXPECT_NEAR(mixed[2], 0.5f, 1e-6f);
    EXPECT_NEAR(mixed[3], 2.0f, 1e-6f);
}

}   // namespace
