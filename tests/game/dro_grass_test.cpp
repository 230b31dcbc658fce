// The interactive grass on a fixed step: how far a driven state lifts, how
// a released one bounces and rests, the disturbers' life and their limit,
// the batches a domain state lists, and what the entity hands the grass
// pass: the interactive render state and its seven registers.
#include "game/env/dro_grass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/env/grs_disturb.h"
#include "engine/env/services/grs_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_grass.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

constexpr float kStep = 0.01f;

// A state driven while `driven` is set.
class DRIVEN final : public grsFLOAT_STATE {
public:
    bool IsDriven() const override { return driven; }
    bool driven = false;
};

// Steps the state for the seconds.
void StepFor(grsFLOAT_STATE& state, float seconds)
{
    for (int32_t i = 0, n = int32_t(seconds / kStep + 0.5f); i < n; ++i)
        state.Step(kStep);
}

TEST(DroGrassState, AStateDrivenForLongLiftsAtMostOnePointTwoFive)
{
    DRIVEN state;
    state.driven = true;
    float highest = 0.0f;
    for (int32_t i = 0; i < 6000; ++i) {
        state.Step(kStep);
        highest = std::max(highest, state.amount);
    }
    EXPECT_NEAR(state.amount, 1.25f, 0.01f);
    EXPECT_LE(highest, 1.25f + 1e-4f);
    EXPECT_FLOAT_EQ(state.riseRate, 0.0f);
    EXPECT_EQ(state.bounces, 0);
    EXPECT_GT(state.phase, 0.0f);
}

TEST(DroGrassState, EachBounceRisesAboutAsHighAsTheReleaseAndTheEighthLandingRests)
{
    DRIVEN state;
    state.driven = true;
    StepFor(state, 10.0f);
    state.driven = false;
    const float release = state.amount;
    std::vector<float> peaks;
    float peak = 0.0f;
    int32_t landings = 0;
    for (int32_t i = 0; i < 3000 && !state.IsResting(); ++i) {
        const int32_t before = state.bounces;
        state.Step(kStep);
        peak = std::max(peak, state.amount);
        if (state.bounces != before) {
            ++landings;
            peaks.push_back(peak);
            peak = 0.0f;
        }
    }
    EXPECT_FLOAT_EQ(state.releaseAmount, release);
    ASSERT_EQ(landings, 8);
    // The first peak is the release itself; each bounce after it rises
    // about as high: nothing is lost, and the step adds about the landing
    // speed times the step (0.05 here) to each.
    for (size_t k = 1; k < peaks.size(); ++k) {
        EXPECT_GE(peaks[k], release * 0.98f) << k;
        EXPECT_LE(peaks[k], release * 1.15f) << k;
    }
    EXPECT_TRUE(state.IsResting());
    EXPECT_FLOAT_EQ(state.amount, 0.0f);
    EXPECT_FLOAT_EQ(state.phase, 0.0f);
    EXPECT_FLOAT_EQ(state.settleTime, 0.0f);
    // Resting, it stays put.
    StepFor(state, 1.0f);
    EXPECT_FLOAT_EQ(state.amount, 0.0f);
}

TEST(DroGrassState, AnUnpumpedDisturberLiftsTwentySecondsFallsBouncesEightTimesAndGoes)
{
    dsVECTOR<grsDISTURBER> disturbers;
    grsAddDisturberTo(disturbers, m3dV{1, 0, 1}, 3.0f);
    ASSERT_EQ(disturbers.Count(), 1);
    float t = 0.0f;
    float releasedAt = -1.0f;
    int32_t bounces = 0;
    while (disturbers.Count() == 1 && t < 60.0f) {
        const bool wasActive = disturbers[0].active;
        const int32_t before = disturbers[0].bounces;
        grsStepDisturbers(disturbers, kStep);
        t += kStep;
        if (disturbers.Count() == 0)
            break;
        if (wasActive && !disturbers[0].active)
            releasedAt = t;
        if (!disturbers[0].active && disturbers[0].bounces > before)
            ++bounces;
    }
    EXPECT_NEAR(releasedAt, 20.0f, 2 * kStep);
    EXPECT_EQ(disturbers.Count(), 0);
    // The last landing removes it in the same step.
    EXPECT_EQ(bounces, 7);
    EXPECT_GT(t, 25.0f);
    EXPECT_LT(t, 40.0f);
}

TEST(DroGrassState, PumpingRefreshesADisturberInItsSphereAndKeepsTheLastThreeSpots)
{
    struct CASE {
        const char* what;
        std::vector<m3dV> spots;
        std::vector<float> keptX;   // the disturbers' x, oldest first
    };
    const CASE cases[] = {
        {"twice at one spot", {{0, 0, 0}, {0.5f, 0, 0}}, {0}},
        {"four spots", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {10, 20, 30}},
        {"four spots, the last in the first's sphere", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {1, 0, 0}}, {0, 10, 20}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        dsVECTOR<grsDISTURBER> disturbers;
        for (const m3dV& spot : c.spots) {
            grsAddDisturberTo(disturbers, spot, 2.0f);
            grsStepDisturbers(disturbers, 5.0f);
        }
        ASSERT_EQ(disturbers.Count(), int32_t(c.keptX.size()));
        for (int32_t i = 0; i < disturbers.Count(); ++i)
            EXPECT_FLOAT_EQ(disturbers[i].position.x, c.keptX[size_t(i)]) << i;
    }
    // A pump within the sphere gives the disturber its 20 seconds again.
    dsVECTOR<grsDISTURBER> disturbers;
    grsAddDisturberTo(disturbers, m3dV{0, 0, 0}, 2.0f);
    grsStepDisturbers(disturbers, 15.0f);
    grsAddDisturberTo(disturbers, m3dV{1, 0, 0}, 2.0f);
    EXPECT_FLOAT_EQ(disturbers[0].ttl, grsDISTURBER_TTL);
}

TEST(DroGrassState, ABatchStraddlingADomainBorderBelongsToNoDomainState)
{
    // The domain: x from 0 to 10. Batches of two instances each.
    m3dOBJECT objects[5];
    const struct {
        float x0, x1;
        bool listed;
    } cases[] = {{2, 8, true}, {8, 12, false}, {12, 14, false}, {1, 9, true}};
    grsBATCH_LIST batches;
    for (int32_t i = 0; i < 4; ++i) {
        grsBATCH& batch = batches.PushDefault();
        batch.origin[0] = -20;
        batch.origin[1] = -20;
        batch.edgeA[0] = 40;
        batch.edgeB[1] = 40;
        batch.maxY = 2;
        batch.UpdateQuantBox();
        for (float x : {cases[i].x0, cases[i].x1})
            batch.Quantise(m3dV{x, 0.5f, 0}, batch.packed.PushDefault().position);
        batch.renderObject = &objects[i];
    }
    grsBATCH& empty = batches.PushDefault();   // no instances: in no domain
    empty.renderObject = &objects[4];
    grsDOMAIN_STATE state;
    state.CollectBatches(batches, [](const m3dV& p) { return p.x >= 0.0f && p.x <= 10.0f; });
    int32_t listed = 0;
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.Lists(&objects[i]), cases[i].listed) << i;
        listed += cases[i].listed ? 1 : 0;
    }
    EXPECT_FALSE(state.Lists(&objects[4]));
    EXPECT_EQ(state.objects.Count(), listed);
    EXPECT_TRUE(std::is_sorted(state.objects.begin(), state.objects.end()));
    for (grsBATCH& batch : batches)
        batch.renderObject = nullptr;
}

// --- the entity -------------------------------------------------------------------------------

class DroGrass : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(droRegisterGrassClasses());
        gsClearCameras();
        gsAddCamera();
        gsGetCamera(0)->SetPositionV(m3dV{5, 1, 5});
        gsFRAME_STATE::SetFrameTime(0.02f);
        gsFRAME_STATE::SetFrameCounter(1);
        m_grass = dynamic_cast<droGRASS*>(StartEntity(droGRASS_CLASS, "grass"));
        ASSERT_NE(m_grass, nullptr);
    }
    void TearDown() override
    {
        gsClearCameras();
        grsSYSTEM::ClearPatches();
        EntityTest::TearDown();
    }
    static grsBATCH Square(float x, float droScale, uint8_t flags = 0)
    {
        grsBATCH batch;
        batch.flags = flags;
        batch.droScale = droScale;
        batch.origin[0] = x;
        batch.edgeA[0] = 10.0f;
        batch.edgeB[1] = 10.0f;
        batch.maxY = 2.0f;
        batch.UpdateQuantBox();
        batch.Quantise(m3dV{x + 5, 0.5f, 5}, batch.packed.PushDefault().position);
        return batch;
    }
    void Frame()
    {
        m_grass->Update();
        grsUpdateActive();
        grsFrameCallback();
        gsFRAME_STATE::IncrementFrameCounter();
    }
    bool Interactive(int32_t i) { return m_grass->GetBatches()[i].renderState->isAffectedByGravity != 0; }

    droGRASS* m_grass = nullptr;
};

TEST_F(DroGrass, APumpNearABatchMakesItInteractiveWithTheDisturbersRegisters)
{
    // Batch 0 under the pump, batch 1 near the camera but away from the
    // pump, batch 2 under it with no scale, batch 3 a volume under it.
    grsBATCH_LIST batches;
    batches.Push(Square(0, 1.5f));
    batches.Push(Square(20, 1.0f));
    batches.Push(Square(0, 0.0f));
    batches.Push(Square(0, 1.0f, grsBATCH_VOLUME));
    m_grass->AdoptBatches(std::move(batches));
    Frame();
    ASSERT_EQ(m_grass->GetActiveCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(Interactive(i)) << i;   // idle: nothing lifted

    grsAddDisturber(m3dV{5, 0, 5}, 3.0f);
    ASSERT_EQ(m_grass->GetDisturbers().Count(), 1);
    for (int32_t frame = 0; frame < 50; ++frame)
        Frame();
    EXPECT_TRUE(Interactive(0));
    EXPECT_FALSE(Interactive(1));
    EXPECT_FALSE(Interactive(2));

    const grsDISTURBER& disturber = m_grass->GetDrawDisturbers()[0];
    int32_t count = 0;
    const float* rows = grsGetConstants(m_grass->GetBatches()[0].renderObject, count);
    ASSERT_EQ(count, grsFIXED_CONSTANT_ROWS + 7);
    const float* c = rows + 4 * grsFIXED_CONSTANT_ROWS;
    // C0: the global state, at rest; C1, C2: the disturber, scaled by 1.5;
    // C3 to C6: no disturbers.
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    const float sphere[4] = {5, 0, 5, 3};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(c[4 + k], sphere[k]) << k;
    EXPECT_GT(disturber.amount, 0.0f);
    EXPECT_NEAR(c[8 + 3], disturber.amount * 1.5f, 1e-5f);
    EXPECT_NEAR(c[8 + 1], disturber.phase * 1.5f, 1e-5f);
    for (int32_t k = 12; k < 28; ++k)
        EXPECT_FLOAT_EQ(c[k], 0.0f) << k;
    // The volume batch keeps the grass entity's four registers.
    grsGetConstants(m_grass->GetBatches()[3].renderObject, count);
    EXPECT_EQ(count, grsFIXED_CONSTANT_ROWS + 4);
}

TEST_F(DroGrass, TheLevelStartEmptiesTheDisturbersAndTheEndStopsThePump)
{
    grsAddDisturber(m3dV{5, 0, 5}, 3.0f);
    ASSERT_EQ(m_grass->GetDisturbers().Count(), 1);
    m_grass->LevelStart();
    EXPECT_EQ(m_grass->GetDisturbers().Count(), 0);
    iaMANAGER::Get().RemoveObject(m_grass, nullptr);
    EXPECT_EQ(grsGetGrass(), nullptr);
    grsAddDisturber(m3dV{5, 0, 5}, 3.0f);   // no sink: nothing to reach
}

}   // namespace
