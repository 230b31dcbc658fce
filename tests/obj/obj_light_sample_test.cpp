// Lighting samples: records from lights, the update rule, blending and the
// global list.
#include "engine/obj/obj_light_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "tests/obj/obj_wall_world.h"

namespace {

// The process's light manager with a light grid of one cell over
// -1000..1000 that lists every light the test makes.
class LightSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(objLIGHT_MNG::Create());
        m_grid = new objCELL_INDEX;
        m_grid->dims[0] = m_grid->dims[1] = m_grid->dims[2] = 1;
        m_grid->bounds = {{-1000, -1000, -1000}, {1000, 1000, 1000}};
        m_grid->cellSize = m3dV{2000, 2000, 2000};
        m_grid->itemCount = 64;
        m_grid->ranges.Push(0);
        m_grid->ranges.Push(0);
        objLIGHT_MNG::Get()->SetLightGrid(m_grid);
    }
    void TearDown() override { objLIGHT_MNG::Destroy(); }

    // A light without range at position, of grey level `level`, listed in
    // the grid's cell.
    objLIGHT* Light(const char* name, const m3dV& position, float level, int32_t type = objLIGHT_POINT)
    {
        objLIGHT* light = objLIGHT_MNG::Get()->CreateLight();
        light->Release();   // the table keeps its own
        light->desc->name = name;
        light->desc->type = type;
        light->desc->hasRange = 0;
        light->desc->baseRadius = 1000.0f;
        light->desc->matrix.SetTranslation(position.x, position.y, position.z);
        light->desc->r = light->desc->g = light->desc->b = level;
        m_grid->ids.Push(uint16_t(objLIGHT_MNG::Get()->GetTableCount() - 1));
        m_grid->ranges[1] = m_grid->ids.Count();
        return light;
    }

    objCELL_INDEX* m_grid = nullptr;
};

// Coefficient 0 of red: what ambient light of weight w and colour 1 gives.
float Ambient(float weight) { return weight * 2.0f * std::sqrt(3.14159265f); }

TEST_F(LightSample, APointLitByNothingGetsWhiteAmbientOfPointSeven)
{
    objLIGHT_SAMPLE sample(nullptr, nullptr);
    objLSAMPLE_RECORD record;
    sample.Compute(record, m3dV{1, 2, 3});
    for (const shCHANNEL& channel : record.env.channels) {
        EXPECT_NEAR(channel.c[0], Ambient(0.7f), 1e-5f);
        EXPECT_NEAR(channel.c[1], 0.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(record.colourSum[0], 0.0f);
    // A light that reaches the point takes its place.
    Light("lamp", m3dV{1, 2, 3}, 0.5f, objLIGHT_NO_ATTENUATION);
    sample.Compute(record, m3dV{1, 2, 3});
    EXPECT_NEAR(record.env.channels[0].c[0], Ambient(0.5f), 1e-5f);
    // An ambient light adds its own colour to the colour sum.
    EXPECT_NEAR(record.colourSum[0], 0.5f, 1e-6f);
}

TEST_F(LightSample, NegativeAndPositiveLightsSetTheDarkening)
{
    struct CASE {
        float neg, pos, darkening;
    };
    const CASE cases[] = {{0.6f, 0.2f, 0.4f}, {0.6f, 0.8f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 1.0f}};
    for (const CASE& c : cases) {
        objLIGHT_MNG::Destroy();
        SetUp();
        const m3dV at{5, 0, 0};
        if (c.neg > 0)
            Light("neg_shade", at, c.neg);
        if (c.pos > 0)
            Light("pos_glow", at, c.pos);
        objLIGHT_SAMPLE sample(nullptr, nullptr);
        objLSAMPLE_RECORD record;
        sample.Compute(record, at);
        EXPECT_NEAR(record.colourSum[3], c.darkening, 1e-5f) << c.neg << " " << c.pos;
    }
}

TEST_F(LightSample, BrightDirectionalLightsStayOutOfTheColourSum)
{
    const m3dV at{0, 0, 0};
    Light("sun", m3dV{0, 10, 0}, 2.0f);
    objLIGHT_SAMPLE sample(nullptr, nullptr);
    objLSAMPLE_RECORD record;
    sample.Compute(record, at);
    EXPECT_FLOAT_EQ(record.colourSum[0], 0.0f);
    // It still lights the harmonics along y (coefficient 1).
    EXPECT_GT(std::fabs(record.env.channels[0].c[1]), 0.1f);

    Light("candle", m3dV{0, -10, 0}, 0.25f);
    sample.Compute(record, at);
    // Weight radius^2 / (radius^2 + 100) of the candle's colour.
    EXPECT_NEAR(record.colourSum[0], 0.25f * 1e6f / (1e6f + 100.0f), 1e-5f);
}

TEST_F(LightSample, AFlaggedLightReachesASampleUntilItsListFindsItBlocked)
{
    objLIGHT* lamp = Light("lamp", m3dV{0, 0, 0}, 0.5f, objLIGHT_NO_ATTENUATION);
    lamp->sampleFlags |= objLIGHT_IN_LIGHT_SET;
    objLIGHT_SAMPLE sample(nullptr, nullptr);
    objLSAMPLE_RECORD record;
    sample.Compute(record, m3dV{0, 0, 0});
    EXPECT_NEAR(record.env.channels[0].c[0], Ambient(0.5f), 1e-5f);
    EXPECT_EQ(sample.GetLightSetCount(), 1);
    EXPECT_FALSE(sample.GetLightSet().AllTested());
}

TEST_F(LightSample, TheShownRecordReachesTheTargetInFourStepsAtDtPointZeroFive)
{
    objLIGHT_SAMPLE sample(nullptr, nullptr);
    sample.target.env.AddAmbient(1.0f, m3dV{1, 1, 1});
    sample.target.colourSum[0] = 1.0f;
    sample.progress = 0.0f;
    const float target = sample.target.env.channels[0].c[0];
    for (int step = 1; step <= 4; ++step) {
        sample.BlendStep(0.05f * 5.0f);
        const float shown = sample.shown.env.channels[0].c[0];
        if (step < 4)
            EXPECT_LT(shown, target * 0.99f) << step;
        else
            EXPECT_NEAR(shown, target, 1e-6f);
        EXPECT_NEAR(sample.shown.colourSum[0], std::min(1.0f, step * 0.25f), 1e-6f) << step;
    }
}

TEST_F(LightSample, AShortMoveOnlyRequestsARefresh)
{
    objLIGHT_SAMPLE sample(nullptr, nullptr);
    sample.Place(m3dV{0, 0, 0});
    EXPECT_NE(sample.GetFlags() & objLSAMPLE_SAMPLED, 0u);
    // The first update computes the target and clears the up-to-date flag.
    sample.UpdateAt(m3dV{0.5f, 0, 0});
    EXPECT_EQ(sample.GetFlags() & objLSAMPLE_UP_TO_DATE, 0u);
    const int32_t requests = sample.GetRefreshRequests();
    const float before = sample.target.env.channels[0].c[0];
    // A light appears; a move of 0.5 does not recompute the target.
    Light("lamp", m3dV{0, 0, 0}, 0.5f, objLIGHT_NO_ATTENUATION);
    sample.UpdateAt(m3dV{1.0f, 0, 0});
    EXPECT_EQ(sample.GetRefreshRequests(), requests + 1);
    EXPECT_FLOAT_EQ(sample.target.env.channels[0].c[0], before);
    EXPECT_FLOAT_EQ(sample.GetPosition().x, 0.5f);
    // A longer one does.
    sample.UpdateAt(m3dV{3.0f, 0, 0});
    EXPECT_NEAR(sample.target.env.channels[0].c[0], Ambient(0.5f), 1e-5f);
    // Without refreshes nothing is requested.
    sample.SetFlagsOn(objLSAMPLE_NO_REFRESH);
    const int32_t now = sample.GetRefreshRequests();
    sample.UpdateAt(m3dV{3.5f, 0, 0});
    EXPECT_EQ(sample.GetRefreshRequests(), now);
}

using objtest::WALL_WORLD;

// A refresh runs when the visibility system is run, not when it is asked
// for: the flagged light behind the wall then leaves the sample's light, and
// the target is computed again without it.
TEST_F(LightSample, ARefreshDropsTheFlaggedLightsBehindAWall)
{
    objSCENE scene;
    objSetScene(&scene);
    WALL_WORLD wall;
    objSetPhysWorld(&wall);
    objLIGHT* above = Light("above", m3dV{0, 20, 0}, 0.5f, objLIGHT_NO_ATTENUATION);
    objLIGHT* behind = Light("behind", m3dV{10, 0, 0}, 0.25f, objLIGHT_NO_ATTENUATION);
    above->sampleFlags |= objLIGHT_IN_LIGHT_SET;
    behind->sampleFlags |= objLIGHT_IN_LIGHT_SET;

    auto* sample = new objLIGHT_SAMPLE(nullptr, nullptr);
    sample->Place(m3dV{0, 0, 0});
    sample->UpdateAt(m3dV{0, 0, 0.5f});
    EXPECT_EQ(sample->GetLightSetCount(), 2);   // untested: both reach
    EXPECT_NEAR(sample->target.env.channels[0].c[0], Ambient(0.75f), 1e-5f);
    sample->RequestRefresh();   // one request queued, two asked for
    EXPECT_TRUE(sample->IsRefreshQueued());
    EXPECT_EQ(sample->GetRefreshRequests(), 2);
    EXPECT_EQ(sample->GetRefCount(), 2);   // the request's
    EXPECT_EQ(sample->GetLightSetCount(), 2);

    EXPECT_EQ(objRunLightSetRefreshes(), 2);
    EXPECT_FALSE(sample->IsRefreshQueued());
    EXPECT_EQ(sample->GetRefCount(), 1);
    EXPECT_EQ(sample->GetLightSetCount(), 1);
    EXPECT_NEAR(sample->target.env.channels[0].c[0], Ambient(0.5f), 1e-5f);
    EXPECT_EQ(objRunLightSetRefreshes(), 0);

    // Moved, without the wall, both reach it again once tested.
    objSetPhysWorld(nullptr);
    sample->UpdateAt(m3dV{0, 0, 3});
    objRunLightSetRefreshes();
    EXPECT_EQ(sample->GetLightSetCount(), 2);
    EXPECT_NEAR(sample->target.env.channels[0].c[0], Ambient(0.75f), 1e-5f);

    // A queued request dropped at shut-down lets its reference go.
    sample->UpdateAt(m3dV{0, 0, 6});
    objDropLightSetRefreshes();
    EXPECT_EQ(sample->GetRefCount(), 1);
    sample->Release();
    objSetScene(nullptr);
}

TEST_F(LightSample, AFarMoveBorrowsTheResultsOfASampleNearby)
{
    objSCENE scene;
    objSetScene(&scene);
    objLIGHT* lamp = Light("lamp", m3dV{10, 20, 0}, 0.5f, objLIGHT_NO_ATTENUATION);
    lamp->sampleFlags |= objLIGHT_IN_LIGHT_SET;
    // The nearby sample's list found the lamp blocked.
    objLIGHT_SAMPLE nearby(nullptr, nullptr);
    nearby.Place(m3dV{0, 20, 3});
    nearby.GetLightSet().FindOrAdd(lamp);
    WALL_WORLD wall;
    objSetPhysWorld(&wall);
    nearby.GetLightSet().TestAll(nullptr);
    objSetPhysWorld(nullptr);
    EXPECT_EQ(nearby.GetLightSetCount(), 0);

    objLIGHT_SAMPLE moving(nullptr, nullptr);
    moving.Place(m3dV{0, 0, 0});
    EXPECT_EQ(moving.GetLightSetCount(), 1);   // untested: it reaches
    moving.UpdateAt(m3dV{0, 20, 0});
    EXPECT_EQ(moving.GetLightSetCount(), 0);
    EXPECT_NEAR(moving.target.env.channels[0].c[0], Ambient(0.7f), 1e-5f);
    EXPECT_EQ(nearby.GetRefCount(), 1);

    // Nothing within 50: the target is shown at once.
    moving.UpdateAt(m3dV{0, 20, 200});
    EXPECT_FLOAT_EQ(moving.shown.env.channels[0].c[0], moving.target.env.channels[0].c[0]);
    objDropLightSetRefreshes();
    objSetScene(nullptr);
}

TEST_F(LightSample, TheGlobalListFindsTheNearestSampledSample)
{
    const int32_t before = objGetLightSampleCount();
    {
        objLIGHT_SAMPLE a(nullptr, nullptr), b(nullptr, nullptr), unsampled(nullptr, nullptr);
        EXPECT_EQ(objGetLightSampleCount(), before + 3);
        a.Place(m3dV{10, 0, 0});
        b.Place(m3dV{20, 0, 0});
        unsampled.SetPosition(m3dV{1, 0, 0});
        objLIGHT_SAMPLE* found = objFindNearestLightSample(nullptr, m3dV{0, 0, 0}, 50.0f);
        EXPECT_EQ(found, &a);
        found->Release();
        found = objFindNearestLightSample(&a, m3dV{0, 0, 0}, 50.0f);
        EXPECT_EQ(found, &b);
        found->Release();
        EXPECT_EQ(objFindNearestLightSample(&a, m3dV{0, 0, 0}, 15.0f), nullptr);
    }
    EXPECT_EQ(objGetLightSampleCount(), before);
    // A counted sample goes with its last reference.
    objLIGHT_SAMPLE* counted = new objLIGHT_SAMPLE(nullptr, nullptr);
    counted->AddRef();
    counted->Release();
    EXPECT_EQ(objGetLightSampleCount(), before + 1);
    counted->Release();
    EXPECT_EQ(objGetLightSampleCount(), before);
}

// Samples updated on several threads at once search and borrow from each
// other through the global list, and a sample's last reference may go on
// any of them (run under ThreadSanitizer by ./dev test --tsan).
TEST_F(LightSample, SamplesOnSeveralThreadsBorrowFromEachOther)
{
    objLIGHT* lamp = Light("lamp", m3dV{0, 0, 0}, 0.5f, objLIGHT_NO_ATTENUATION);
    lamp->sampleFlags |= objLIGHT_IN_LIGHT_SET;
    constexpr int kThreads = 4;
    constexpr int kSteps = 200;
    std::vector<objLIGHT_SAMPLE*> samples;
    for (int t = 0; t < kThreads; ++t) {
        samples.push_back(new objLIGHT_SAMPLE(nullptr, nullptr));
        samples.back()->Place(m3dV{float(t), 0, 0});
        samples.back()->AddToLightSet(lamp);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&samples, t] {
            objLIGHT_SAMPLE* own = samples[size_t(t)];
            for (int step = 0; step < kSteps; ++step) {
                // Far moves back and forth: each borrows the nearest set.
                own->UpdateAt(m3dV{float(t), float((step % 2) * 15), 0});
                own->BlendStep(0.25f);
                if (objLIGHT_SAMPLE* near = objFindNearestLightSample(own, own->GetPosition(), 50.0f))
                    near->Release();
            }
            // Each thread drops its sample's last reference.
            own->Release();
        });
    for (std::thread& thread : threads)
        thread.join();
    // The refreshes their updates queued hold the samples until they run.
    EXPECT_EQ(objRunLightSetRefreshes(), kThreads);
    EXPECT_EQ(objFindNearestLightSample(nullptr, m3dV{0, 0, 0}, 1000.0f), nullptr);
}

}   // namespace
