// The particle light visibility: the boxes queried for a light's shadow
// view (the queries taken from the pool, boxes too large or without a free
// query skipped) and the values their answers give once ready.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_light_vis.h"
#include "engine/fx/part_lights.h"
#include "engine/fx/part_query_pool.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_visibility.h"

namespace {

// A query whose answer and readiness the test sets.
class FAKE_QUERY final : public vidOCCLUSION_QUERY {
public:
    void Begin() override { ++begun; }
    void End() override { ++ended; }
    bool IsReady() override { return ready; }
    uint32_t GetResult() override { return pixels; }
    bool ready = true;
    uint32_t pixels = 0;
    int begun = 0;
    int ended = 0;
};

constexpr uint32_t kVisLightA = 1, kVisLightB = 2;

class PartLightVis : public ::testing::Test {
protected:
    void SetUp() override
    {
        sfxReleaseAllEmitters();
        partReleaseQueryObjects();
        m_desc = dsREF_PTR<DParticles>(new DParticles());
        m_desc->flags |= partDESC_USE_DYNAMIC_LIGHT;
        m_desc->timeLife = partVALUE(1.5f, 0.0f);
        m_desc->Finish();
        m_record = new partEMITTER();
        m_desc->Bind(m_record, &m_root);
        m_record->box.min = m3dV{-0.4f, -0.4f, 9.6f};
        m_record->box.max = m3dV{0.4f, 0.4f, 10.4f};
        partLIGHT_SELECTION selection;
        selection.lights[0] = kVisLightA;
        selection.lights[1] = kVisLightB;
        selection.count = 2;
        partPrepareLightSets(&selection, 1);
        partUpdateEmitterLights(0, *m_record, 1, 0.016f);
        m_viewProj.SetOrtho(20.0f, 20.0f, 0.1f, 100.0f);
    }
    void TearDown() override
    {
        m_record->Release();
        partPrepareLightSets(nullptr, 0);
        sfxReleaseAllEmitters();
        // The fakes are the test's: the pool only forgets them.
        partReleaseQueryObjects();
    }
    FAKE_QUERY* Pooled()
    {
        m_queries.push_back(std::make_unique<FAKE_QUERY>());
        partReturnQueryObject(m_queries.back().get());
        return m_queries.back().get();
    }
    int32_t Issue(int32_t light) { return partIssueLightQueries(nullptr, 0, light, m_viewProj, m3dV{1, 0, 0}, 512); }
    partLIGHT_RECORD& Lights() { return *m_record->lightRecord; }

    m3dOBJECT m_root;
    dsREF_PTR<DParticles> m_desc;
    partEMITTER* m_record = nullptr;
    m3dMATR m_viewProj;
    std::vector<std::unique_ptr<FAKE_QUERY>> m_queries;
};

TEST_F(PartLightVis, TheQueryBoxIsAQuarterOfTheBoundsAtLeastADiagonalOf04)
{
    m3dBOX box;
    m_record->box.min = m3dV{0, 0, 0};
    m_record->box.max = m3dV{4, 8, 4};
    ASSERT_TRUE(partGetQueryBox(*m_record, box));
    EXPECT_NEAR(box.max.y - box.min.y, 2.0f, 1e-5f);
    EXPECT_NEAR(box.min.x, 1.5f, 1e-5f);
    m_record->box.min = m3dV{1, 1, 1};
    m_record->box.max = m3dV{1.1f, 1.1f, 1.1f};
    ASSERT_TRUE(partGetQueryBox(*m_record, box));
    const m3dV e = box.max - box.min;
    EXPECT_NEAR(e.x * e.x + e.y * e.y + e.z * e.z, 0.16f, 1e-4f);
    EXPECT_NEAR((box.min.x + box.max.x) * 0.5f, 1.05f, 1e-5f);
    m_record->box.Reset();
    EXPECT_FALSE(partGetQueryBox(*m_record, box));
}

TEST_F(PartLightVis, AnAreaEmittersBoxMovesOffItsSurfaceAlongTheMiddleNormal)
{
    // A quarter box of 1 x 1 x 1 (diagonal sqrt 3) over a surface of three
    // triangles: the middle one's normal (index 1) moves it by half the
    // diagonal.
    m_record->box.min = m3dV{0, 0, 0};
    m_record->box.max = m3dV{4, 4, 4};
    partTRIANGLE t;
    t.v[0] = m3dV{0, 0, 0};
    t.v[1] = m3dV{1, 0, 0};
    t.v[2] = m3dV{0, 0, 1};
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(m_record->SetSurfaceTriangle(3, i, t, false));
    m_record->surfaceNormals[0] = m3dV{1, 0, 0};
    m_record->surfaceNormals[1] = m3dV{0, 2, 0};   // not unit: only its direction counts
    m_record->surfaceNormals[2] = m3dV{0, 0, 1};
    m3dBOX box;
    // Without isAreaEmission the surface is ignored.
    ASSERT_TRUE(partGetQueryBox(*m_record, box));
    EXPECT_NEAR(box.min.y, 1.5f, 1e-5f);
    m_desc->flags |= partDESC_AREA_EMISSION;
    ASSERT_TRUE(partGetQueryBox(*m_record, box));
    const float half = 0.5f * std::sqrt(3.0f);
    EXPECT_NEAR(box.min.y, 1.5f + half, 1e-5f);
    EXPECT_NEAR(box.max.y, 2.5f + half, 1e-5f);
    EXPECT_NEAR(box.min.x, 1.5f, 1e-5f);
    EXPECT_NEAR(box.min.z, 1.5f, 1e-5f);
    m_desc->flags &= ~partDESC_AREA_EMISSION;
}

TEST_F(PartLightVis, EachRegisteredBoxIsQueriedUnlessTooLargeOrNoQueryIsFree)
{
    FAKE_QUERY* first = Pooled();
    EXPECT_EQ(Issue(0), 1);
    ASSERT_EQ(Lights().pending[0][0].size(), 1u);
    EXPECT_EQ(Lights().pending[0][0][0].query, first);
    EXPECT_EQ(first->begun, 1);
    EXPECT_EQ(first->ended, 1);
    // The quarter box of 0.8 a side is grown to a diagonal of 0.4: u = 0.28,
    // x' moves by 0.028, h = 0.028 x 256 = 7.17 pixels, 51 expected.
    EXPECT_NEAR(double(Lights().pending[0][0][0].expected), 51.0, 1.0);
    // No free query (and no driver to make one): skipped for that light.
    EXPECT_EQ(Issue(1), 0);
    EXPECT_TRUE(Lights().pending[0][1].empty());
    // A box over 4 units in diagonal once shrunk is never queried; its
    // value stays (0.5 for a light new to it).
    Pooled();
    m_record->box.min = m3dV{-10, -10, 0};
    m_record->box.max = m3dV{10, 10, 20};
    EXPECT_EQ(Issue(1), 0);
    EXPECT_FLOAT_EQ(Lights().value[0][1], partLIGHT_NEW_VALUE);
    EXPECT_EQ(partCountPooledQueries(0), 1);
    // Outside the light's view: not queried either.
    m_record->box.min = m3dV{40, 0, 10};
    m_record->box.max = m3dV{40.5f, 0.5f, 10.5f};
    EXPECT_EQ(Issue(1), 0);
}

TEST_F(PartLightVis, ReadyAnswersGiveTheSharePastTenPercentCappedAtOne)
{
    struct CASE {
        const char* what;
        std::vector<uint32_t> pixels;   // of 100 expected each
        float value;
    };
    const CASE cases[] = {
        {"10 percent", {10}, 0.0f},    {"5 percent", {5}, 0.0f},   {"90 percent", {90}, 1.0f},
        {"all of it", {100}, 1.0f},    {"50 percent", {50}, 0.5f}, {"60 and 60 percent", {60, 60}, 1.0f},
        {"none of two", {0, 0}, 0.0f},
    };
    for (const CASE& c : cases) {
        Lights().registered[0] = true;
        for (uint32_t pixels : c.pixels) {
            m_queries.push_back(std::make_unique<FAKE_QUERY>());
            m_queries.back()->pixels = pixels;
            Lights().pending[0][0].push_back(partLIGHT_QUERY{m_queries.back().get(), 100});
        }
        const int32_t pooled = partCountPooledQueries(0);
        partResolveLightVisibility(*m_record, 0);
        EXPECT_NEAR(Lights().value[0][0], c.value, 1e-5f) << c.what;
        EXPECT_TRUE(Lights().pending[0][0].empty()) << c.what;
        // The queries go back to the pool; the record registers again.
        EXPECT_EQ(partCountPooledQueries(0), pooled + int32_t(c.pixels.size())) << c.what;
        EXPECT_FALSE(Lights().registered[0]) << c.what;
    }
}

TEST_F(PartLightVis, AQueryNotReadyKeepsItsLightWhileTheOthersResolve)
{
    auto add = [&](int32_t light, uint32_t pixels, bool ready) {
        m_queries.push_back(std::make_unique<FAKE_QUERY>());
        m_queries.back()->pixels = pixels;
        m_queries.back()->ready = ready;
        Lights().pending[0][light].push_back(partLIGHT_QUERY{m_queries.back().get(), 100});
        return m_queries.back().get();
    };
    Lights().value[0][0] = 0.3f;
    add(0, 100, true);
    FAKE_QUERY* late = add(0, 100, false);
    add(1, 90, true);
    partResolveLightVisibility(*m_record, 0);
    EXPECT_FLOAT_EQ(Lights().value[0][0], 0.3f);
    EXPECT_EQ(Lights().pending[0][0].size(), 2u);
    EXPECT_FLOAT_EQ(Lights().value[0][1], 1.0f);
    EXPECT_TRUE(Lights().pending[0][1].empty());
    EXPECT_TRUE(Lights().registered[0]);
    // Once it is ready the light resolves and the view is released.
    late->ready = true;
    late->pixels = 0;
    partResolveLightVisibility(*m_record, 0);
    EXPECT_FLOAT_EQ(Lights().value[0][0], 1.0f);
    EXPECT_FALSE(Lights().registered[0]);
    // A record not registered for the view is left alone.
    add(2, 100, true);
    partResolveLightVisibility(*m_record, 0);
    EXPECT_EQ(Lights().pending[0][2].size(), 1u);
    // Its record's end gives the pending query back to the pool.
    const int32_t pooled = partCountPooledQueries(0);
    m_record->lightRecord.reset();
    EXPECT_EQ(partCountPooledQueries(0), pooled + 1);
}

}   // namespace
