// Camera shakes: the envelope and the controller's one-shots.
#include <gtest/gtest.h>

#include "engine/fx/cam_shake.h"

namespace {

TEST(CamShake, EnvelopeRisesHoldsAndFalls)
{
    // The cinematic actor's ShakeCamera(0.5, 1, 2).
    const camSHAKE_TIMES times{0.5f, 1.0f, 2.0f, 0.0f, false};
    struct CASE {
        float seconds;
        float envelope;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {1.5f, 1.0f}, {2.5f, 0.5f}, {3.5f, 0.0f}, {9.0f, 0.0f}};
    for (const CASE& c : cases)
        EXPECT_NEAR(camShakeEnvelope(times, c.seconds), c.envelope, 1e-5f) << c.seconds;
}

TEST(CamShake, EnvelopeEdges)
{
    struct CASE {
        camSHAKE_TIMES times;
        float seconds;
        float envelope;
    } cases[] = {
        {{0.0f, 1.0f, 1.0f, 0.0f, false}, 0.0f, 1.0f},    // no growth: full at once
        {{0.0f, -1.0f, 1.0f, 0.0f, false}, 1e6f, 1.0f},   // keep < 0: for ever
        {{0.0f, 1.0f, 0.0f, 0.0f, false}, 1.01f, 0.0f},   // no reduction: off at once
        {{1.0f, 1.0f, 1.0f, 2.0f, false}, 1.0f, 0.0f},    // delayed
        {{1.0f, 1.0f, 1.0f, 2.0f, false}, 2.5f, 0.5f},
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(camShakeEnvelope(c.times, c.seconds), c.envelope, 1e-5f) << c.seconds;
}

TEST(CamShake, ControllerKeepsOneShotsUntilTheyEnd)
{
    camSHAKE_CONTROLLER shakes;
    shakes.AddShake({0.5f, 1.0f, 2.0f, 0.0f, false}, 1.0f, true);
    shakes.AddShake({0.0f, -1.0f, 0.0f, 0.0f, true}, 5.0f, true);   // disabled, never ends
    shakes.Advance(0.5f);
    EXPECT_NEAR(shakes.GetStrength(), 1.0f, 1e-5f);
    shakes.Advance(2.0f);
    EXPECT_NEAR(shakes.GetStrength(), 0.5f, 1e-5f);
    shakes.Advance(1.0f);
    EXPECT_EQ(shakes.GetShakeCount(), 1);
    EXPECT_EQ(shakes.GetStrength(), 0.0f);
}

}   // namespace
