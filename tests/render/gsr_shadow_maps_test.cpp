// The shadow-map system: the static data at level start and end (the cache
// beside the level, the collected casters of a level without one, the same
// level loaded again) and the frame preparation's light records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/appstate/ap_app_state.h"
#include "engine/env/vis_system.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_shadow_cache.h"
#include "engine/render/gsr_shadow_maps.h"
#include "tests/env/vis_test_support.h"

namespace {

m3dOBJECT* WithBox(const m3dV& min, const m3dV& max)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    object->geom->desc->bounds = {min, max};
    return object;
}

class ShadowMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvx_sm_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        objSCENE_ID id;
        id.words[0] = 0x1234;
        id.words[3] = 0x99;
        m_scene.Prepare(id);
        objSetScene(&m_scene);
        gsSetCurrentLevelPath((m_dir + "/yard.lvl").c_str());
        apClearState2(APP_SAME_LEVEL);
    }
    void TearDown() override
    {
        apClearState2(APP_SAME_LEVEL);
        m_system.ReleaseStaticObjects();
        for (m3dOBJECT* object : m_scene.staticObjects)
            m3dOBJECT::Destroy(object);
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
        gsSetCurrentLevelPath(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    // A point light record with one opaque caster, written as the level's cache.
    void WriteCache()
    {
        auto* record = new gsSM_STATIC_LIGHT();
        record->kind = gsSM_KIND_POINT;
        std::strcpy(record->name, "bulb");
        record->range = 10.0f;
        record->opaque.objects.Push(WithBox({0, 0, 0}, {1, 2, 3}));
        record->opaque.domains.Push(gsSM_DOMAIN_MASK{});
        record->opaque.faces.Push(3);
        m_system.GetStaticLights().Push(record);
        ASSERT_TRUE(m_system.WriteStaticCache());
        m_system.ReleaseStaticObjects();
    }
    void AddLevelObject(uint32_t kind, uint16_t render, uint32_t hide = 0)
    {
        m3dOBJECT* object = WithBox({-1, -1, -1}, {float(m_scene.staticObjects.Count()), 1, 1});
        object->flags = kind;
        object->hideFlags = hide;
        object->stateFlags = render;
        m_scene.staticObjects.Push(object);
    }

    std::string m_dir;
    objSCENE m_scene;
    gsSHADOW_MAP_SYSTEM m_system;
};

}   // namespace

TEST_F(ShadowMaps, PublishedWhileItLives)
{
    EXPECT_EQ(gsGetShadowMapSystem(), &m_system);
    {
        gsSHADOW_MAP_SYSTEM other;
        EXPECT_EQ(gsGetShadowMapSystem(), &other);
    }
    EXPECT_EQ(gsGetShadowMapSystem(), nullptr);
}

TEST_F(ShadowMaps, LevelWithACacheLoadsItsRecordsAndCollectsNoSunCasters)
{
    AddLevelObject(0, 0);
    WriteCache();
    gsRunLevelHooks(gsLEVEL_HOOK_SHADOW_MAPS_LOAD);
    ASSERT_EQ(m_system.GetStaticLights().Count(), 1);
    EXPECT_TRUE(m_system.IsStaticLoaded());
    EXPECT_FALSE(m_system.IsCacheReadAttempted());
    EXPECT_EQ(m_system.GetCacheFileReads(), 1);
    EXPECT_TRUE(m_system.GetOpaqueCasters().IsEmpty());
    EXPECT_TRUE(m_system.GetAlphaCasters().IsEmpty());
    const gsSM_STATIC_LIGHT& record = *m_system.GetStaticLights()[0];
    ASSERT_EQ(record.opaque.boxes.Count(), 1);
    EXPECT_EQ(record.opaque.boxes[0].max.z, 3.0f);
    EXPECT_TRUE(m_system.HasStaticBounds());
    EXPECT_EQ(m_system.GetStaticBounds().max.y, 2.0f);
    // Tag: record 0, face 3 of a point light.
    EXPECT_EQ(record.opaque.objects[0]->geom->tagWord, (1u << 5) << 16);
    EXPECT_TRUE(m_system.IsStaticCaster(record.opaque.objects[0]));
    EXPECT_FALSE(m_system.IsStaticCaster(m_scene.staticObjects[0]));
    // The loaded caster is registered as one (state flag 0x1, render flags
    // 0x1000 and 0x10, its uploads to be made afresh); the level's own
    // object keeps its render flags.
    const m3dOBJECT& caster = *record.opaque.objects[0];
    EXPECT_NE(caster.flags & 0x1u, 0u);
    EXPECT_EQ(caster.stateFlags & 0x1610, 0x1010);
    EXPECT_EQ(m_scene.staticObjects[0]->stateFlags, 0);

    gsRunLevelHooks(gsLEVEL_HOOK_SHADOW_MAPS_UNLOAD);
    EXPECT_TRUE(m_system.GetStaticLights().IsEmpty());
}

TEST_F(ShadowMaps, LevelWithoutACacheCollectsItsStaticCasters)
{
    struct CASE {
        uint32_t kind;
        uint16_t render;
        uint32_t hide;
        int where;   // 0 none, 1 opaque, 2 alpha-tested
    };
    // A node of the level tree as loaded has the kind flags 0x8001 (its
    // vertices in world space): it casts; the hide bits 0x041100DF keep an
    // object out unless its render flag 0x10 says it casts anyway.
    const CASE cases[] = {
        {0, 0, 0, 1},      {0, 0x1, 0, 2},   {0, 0x2, 0, 0},    {0, 0x4, 0, 0},        {0x1, 0, 0, 1},  {0, 0, 0x1, 0},
        {0, 0x10, 0x1, 1}, {0x400, 0, 0, 0}, {0x8001, 0, 0, 1}, {0, 0, 0x04000000, 0}, {0, 0, 0x20, 1},
    };
    for (const CASE& c : cases)
        AddLevelObject(c.kind, c.render, c.hide);
    m_scene.staticObjects.Push(m3dOBJECT::Create());   // no geometry
    m_system.LevelLoaded();
    EXPECT_TRUE(m_system.GetStaticLights().IsEmpty());
    EXPECT_FALSE(m_system.IsStaticLoaded());
    int32_t opaque = 0;
    int32_t alpha = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        m3dOBJECT* object = m_scene.staticObjects[int32_t(i)];
        const bool inOpaque = std::find(m_system.GetOpaqueCasters().begin(), m_system.GetOpaqueCasters().end(),
                                        object) != m_system.GetOpaqueCasters().end();
        const bool inAlpha = std::find(m_system.GetAlphaCasters().begin(), m_system.GetAlphaCasters().end(), object) !=
                             m_system.GetAlphaCasters().end();
        EXPECT_EQ(inOpaque, cases[i].where == 1) << i;
        EXPECT_EQ(inAlpha, cases[i].where == 2) << i;
        opaque += inOpaque;
        alpha += inAlpha;
    }
    EXPECT_EQ(m_system.GetOpaqueCasters().Count(), opaque);
    EXPECT_EQ(m_system.GetAlphaCasters().Count(), alpha);
    // The bounds cover the casters only (object 10 reaches x = 10).
    EXPECT_EQ(m_system.GetStaticBounds().max.x, 10.0f);
}

TEST_F(ShadowMaps, SameLevelAgainKeepsTheRecordsAndReadsNoFile)
{
    WriteCache();
    m_system.LevelLoaded();
    ASSERT_EQ(m_system.GetStaticLights().Count(), 1);
    const gsSM_STATIC_LIGHT* kept = m_system.GetStaticLights()[0];
    std::filesystem::remove(m_dir + "/yard.sm");
    m3dOBJECT* caster = kept->opaque.objects[0];
    caster->stateFlags = 0x600;   // as uploaded

    apSetState2(APP_SAME_LEVEL);
    m_system.LevelUnloaded();
    m_system.LevelLoaded();
    EXPECT_EQ(m_system.GetCacheFileReads(), 1);
    ASSERT_EQ(m_system.GetStaticLights().Count(), 1);
    EXPECT_EQ(m_system.GetStaticLights()[0], kept);
    EXPECT_TRUE(m_system.IsStaticLoaded());
    // Its casters are registered again.
    EXPECT_EQ(caster->stateFlags & 0x1610, 0x1010);
}

TEST_F(ShadowMaps, LoadedCastersJoinTheLevelsDomainsThatTakeStaticObjects)
{
    auto* record = new gsSM_STATIC_LIGHT();
    record->kind = gsSM_KIND_DIRECTIONAL;
    std::strcpy(record->name, "sun");
    record->opaque.objects.Push(WithBox({0, 0, 0}, {1, 1, 1}));
    record->opaque.domains.Push(gsSM_DOMAIN_MASK{{0x3u}});   // domains 0 and 1
    m_system.GetStaticLights().Push(record);
    ASSERT_TRUE(m_system.WriteStaticCache());
    m_system.ReleaseStaticObjects();

    visSYSTEM domains;
    vis_test::DOMAINS made;
    made.Add(domains, visDOM_DEFAULT_FLAGS, {});
    made.Add(domains, visDOM_DEFAULT_FLAGS & ~uint32_t(visDOM_INCLUDE_STAT), {});
    visSetSystem(&domains);
    m_system.LevelLoaded();
    ASSERT_EQ(m_system.GetStaticLights().Count(), 1);
    m3dOBJECT* caster = m_system.GetStaticLights()[0]->opaque.objects[0];
    ASSERT_EQ(domains.GetDomain(0)->GetRegisteredList().Count(), 1);
    EXPECT_EQ(domains.GetDomain(0)->GetRegisteredList()[0], caster);
    EXPECT_TRUE(domains.GetDomain(1)->GetRegisteredList().IsEmpty());

    // The same level again keeps its casters in their domain, once.
    apSetState2(APP_SAME_LEVEL);
    m_system.LevelUnloaded();
    m_system.LevelLoaded();
    EXPECT_EQ(domains.GetDomain(0)->GetRegisteredList().Count(), 1);
    apClearState2(APP_SAME_LEVEL);

    // A cache read from a package block replaces the records: the old
    // casters leave first, the new ones join at level start.
    fioFILE_MEM stream;
    ASSERT_TRUE(stream.LoadFile((m_dir + "/yard.sm").c_str()));
    ASSERT_TRUE(m_system.ReadStaticCache(stream));
    EXPECT_TRUE(domains.GetRegisteredObjects().IsEmpty());
    m_system.LevelLoaded();
    ASSERT_EQ(domains.GetDomain(0)->GetRegisteredList().Count(), 1);
    EXPECT_EQ(domains.GetDomain(0)->GetRegisteredList()[0], m_system.GetStaticLights()[0]->opaque.objects[0]);

    // At level end the casters leave the domains before they go.
    m_system.LevelUnloaded();
    EXPECT_TRUE(domains.GetDomain(0)->GetRegisteredList().IsEmpty());
    EXPECT_TRUE(domains.GetRegisteredObjects().IsEmpty());
    visSetSystem(nullptr);
}

TEST_F(ShadowMaps, ReadStaticCacheFromAPackageStream)
{
    WriteCache();
    fioFILE_MEM stream;
    ASSERT_TRUE(stream.LoadFile((m_dir + "/yard.sm").c_str()));
    EXPECT_TRUE(m_system.ReadStaticCache(stream));
    EXPECT_EQ(m_system.GetStaticLights().Count(), 1);
    EXPECT_TRUE(m_system.IsCacheReadAttempted());

    // A damaged stream leaves no record.
    uint8_t bytes[40] = {};
    fioFILE_MEM bad;
    bad.OpenBuffer(bytes, sizeof bytes, fioFLAG_READ);
    EXPECT_FALSE(m_system.ReadStaticCache(bad));
    EXPECT_TRUE(m_system.GetStaticLights().IsEmpty());
    EXPECT_FALSE(m_system.IsStaticLoaded());
}

TEST_F(ShadowMaps, PrepareFrameStepsTheFilterAndSkipsAuxiliaryCameras)
{
    gsSM_CAMERA cameras[3];
    cameras[1].flags = 0x4;
    gsSM_FRAME frame;
    frame.quality = 0;
    frame.framesPerSecond = 10.0f;
    m_system.PrepareFrame(cameras, 3, frame, nullptr, false);
    EXPECT_EQ(m_system.GetAdaptiveCounter(), 49);
    m_system.PrepareFrame(cameras, 3, frame, nullptr, true);
    EXPECT_EQ(m_system.GetAdaptiveCounter(), 49);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(m_system.GetPrepareSide().lightCount[c], 0);
    EXPECT_EQ(m_system.GetPrepareSide().views[0][0][7], gsSHADOW_MAP_SYSTEM::kNoView);

    m_system.SnapshotForRender();
    EXPECT_EQ(std::memcmp(m_system.GetRenderSide().views, m_system.GetPrepareSide().views,
                          sizeof m_system.GetPrepareSide().views),
              0);
}
