#include <gtest/gtest.h>

#include <algorithm>

#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_startup.h"
#include "engine/m3d/m3d_value_ctrl.h"

namespace {

// A noise that answers one fixed value everywhere.
class FIXED_NOISE : public m3dNOISE {
public:
    explicit FIXED_NOISE(float v) : m3dNOISE(0, 4, 1), value(v) {}
    float Evaluate(const m3dV&) const override { return value; }
    float value;
};

// Counts the calls that reach SetRunning through the virtual table.
class COUNTING_CTRL : public m3dVALUE_CTRL {
public:
    void SetRunning(bool running) override
    {
        ++calls;
        m3dVALUE_CTRL::SetRunning(running);
    }
    int calls = 0;
};

}   // namespace

TEST(m3dVALUE_CTRL, ClockAdvancesWrapsAndStops)
{
    const struct {
        uint32_t flags;
        float duration, speed, dt;
        int steps;
        float time;
        bool running;
    } cases[] = {
        {1 | 2, 1, 1, 1.5f, 1, 0.5f, false},       // one-shot: wraps once, stops
        {1 | 2 | 4, 1, 1, 1.5f, 1, 1.5f, false},   // held past the end, stopped
        {1, 1, 1, 1.0f, 1, 1.0f, true},            // exactly the duration: no wrap
        {1, 1, 1, 2.5f, 1, 1.5f, true},            // one wrap per step
        {1, 1, 1, 0.4f, 3, 0.2f, true},            // 1.2 wraps to 0.2
        {1, 2, 2, 0.5f, 1, 1.0f, true},            // the speed scales the step
        {1 | 4, 1, 1, 0.75f, 4, 3.0f, true},       // held and running: keeps counting
        {0, 1, 1, 0.5f, 3, 0.0f, false},           // stopped: does not move
        {2, 1, 1, 5.0f, 1, 0.0f, false},
    };
    for (const auto& c : cases) {
        COUNTING_CTRL ctrl;
        ctrl.SetFlags(c.flags);
        ctrl.SetDuration(c.duration);
        ctrl.SetSpeed(c.speed);
        for (int i = 0; i < c.steps; ++i)
            ctrl.Advance(c.dt);
        EXPECT_NEAR(ctrl.GetTime(), c.time, 1e-5f) << c.flags << " " << c.dt;
        EXPECT_EQ(ctrl.IsRunning(), c.running) << c.flags << " " << c.dt;
        // The one-shot stop goes through the virtual table.
        EXPECT_EQ(ctrl.calls, (c.flags & 3) == 3 ? 1 : 0) << c.flags << " " << c.dt;
    }
}

TEST(m3dVALUE_CTRL, PhaseIsTheClampedShareOfTheCycle)
{
    const struct {
        float duration, time, phase;
    } cases[] = {{2, 0, 0}, {2, 1, 0.5f}, {2, 2, 1}, {2, 3, 1}, {2, -1, 0}, {0, 0, 0}, {0, 5, 0}};
    for (const auto& c : cases) {
        m3dVALUE_CTRL ctrl;
        ctrl.SetDuration(c.duration);
        ctrl.SetTime(c.time);
        EXPECT_FLOAT_EQ(ctrl.GetPhase(), c.phase) << c.duration << " " << c.time;
    }
}

TEST(m3dVALUE_CTRL, ConstantsAnswerWhatWasSet)
{
    m3dVALUE_CTRL_CONST scalar;
    const float seven = 7.0f;
    scalar.SetValue(&seven);
    float out = 0;
    scalar.GetValue(&out);
    EXPECT_EQ(out, 7.0f);
    EXPECT_EQ(scalar.GetMax(), 7.0f);

    m3dVALUE_CTRL_CONST_COLOR colour;
    const float rgba[4] = {1, 2, 3, 4};
    colour.SetValue(rgba);
    float back[4] = {};
    colour.GetValue(back);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(back[k], rgba[k]);

    // The clock alone writes nothing.
    m3dVALUE_CTRL clock;
    float untouched = -3.0f;
    clock.GetValue(&untouched);
    EXPECT_EQ(untouched, -3.0f);
}

TEST(m3dVALUE_CTRL, SplineKindsSampleThePhase)
{
    m3dVALUE_CTRL_SPLINE ctrl;
    const float fallback = 9.0f;
    ctrl.SetValue(&fallback);
    float out = 0;
    ctrl.GetValue(&out);
    EXPECT_EQ(out, 9.0f);   // no spline yet: the stored value
    EXPECT_EQ(ctrl.GetMax(), -2000000.0f);

    auto* spline = new m3dSPL_LINEAR1D();
    spline->SetKeyCount(3);
    spline->SetKey(0, 0.0f, 0.0f);
    spline->SetKey(1, 0.5f, 10.0f);
    spline->SetKey(2, 1.0f, 4.0f);
    ctrl.SetSpline(spline);
    ctrl.SetDuration(4.0f);
    ctrl.SetFlags(m3dVALUE_CTRL_RUNNING);
    ctrl.Advance(1.0f);   // phase 0.25
    ctrl.GetValue(&out);
    EXPECT_FLOAT_EQ(out, 5.0f);
    EXPECT_EQ(ctrl.GetMax(), 10.0f);

    // A colour controller over a spline of one float: the rest stay 0
    // rather than the spline writing past them (and a colour spline's four
    // floats reach a vector controller's three).
    m3dVALUE_CTRL_SPLINE_COLOR colour;
    auto* one = new m3dSPL_LINEAR1D();
    one->SetKeyCount(1);
    one->SetKey(0, 0.0f, 6.0f);
    colour.SetSpline(one);
    float rgba[4] = {-1, -1, -1, -1};
    colour.GetValue(rgba);
    EXPECT_EQ(rgba[0], 6.0f);
    EXPECT_EQ(rgba[1], 0.0f);
    EXPECT_EQ(rgba[3], 0.0f);

    m3dVALUE_CTRL_SPLINE_VECTOR vector;
    auto* four = new m3dSPL_COLOR();
    four->SetKeyCount(1);
    four->SetKey(0, 0.0f, m3dCOLOR{1, 2, 3, 4});
    vector.SetSpline(four);
    float xyzw[4] = {0, 0, 0, -5};
    vector.GetValue(xyzw);
    EXPECT_EQ(xyzw[2], 3.0f);
    EXPECT_EQ(xyzw[3], -5.0f);
}

TEST(m3dVALUE_CTRL, NoiseScalarStaysWithinItsLimits)
{
    ASSERT_TRUE(m3dInit());
    m3dVALUE_CTRL_NOISE ctrl;
    EXPECT_EQ(ctrl.GetFlags(), 5u);   // running, held past the end
    ctrl.SetLimits(2.0f, 4.0f);
    ctrl.SetFrequency(3.0f);
    ctrl.SetDuration(1.0f);
    EXPECT_EQ(ctrl.GetMax(), 4.0f);
    float lo = 4.0f, hi = 2.0f;
    for (int i = 0; i < 2000; ++i) {
        ctrl.Advance(0.01f);
        float v = 0;
        ctrl.GetValue(&v);
        ASSERT_GE(v, 2.0f);
        ASSERT_LE(v, 4.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(ctrl.GetTime(), 19.0f);   // held, not wrapped
    EXPECT_LT(lo, 2.8f);                // it flickers
    EXPECT_GT(hi, 3.2f);
    m3dTerm();

    // Where the noise is 0 the value is the middle; -1 and 1 reach the limits.
    const struct {
        float noise, value;
    } cases[] = {{0, 3}, {-1, 2}, {1, 4}, {0.5f, 3.5f}};
    for (const auto& c : cases) {
        FIXED_NOISE fixed(c.noise);
        m3dVALUE_CTRL_NOISE n;
        n.SetNoise(&fixed);
        n.SetLimits(2.0f, 4.0f);
        float v = 0;
        n.GetValue(&v);
        EXPECT_FLOAT_EQ(v, c.value) << c.noise;
    }
    // Made before the math start-up: no noise object, the middle.
    m3dVALUE_CTRL_NOISE early;
    early.SetLimits(2.0f, 4.0f);
    float v = 0;
    early.GetValue(&v);
    EXPECT_EQ(v, 3.0f);
}

TEST(m3dVALUE_CTRL, NoiseColourScalesTheColour)
{
    FIXED_NOISE fixed(0.5f);
    m3dVALUE_CTRL_NOISE_COLOR ctrl;
    ctrl.SetNoise(&fixed);
    ctrl.SetLimits(0.0f, 2.0f);   // c = 1.5
    ctrl.SetColor(10, 20, 30, 0.25f);
    float out[4] = {};
    ctrl.GetValue(out);
    EXPECT_FLOAT_EQ(out[0], 15.0f);
    EXPECT_FLOAT_EQ(out[1], 30.0f);
    EXPECT_FLOAT_EQ(out[2], 45.0f);
    EXPECT_FLOAT_EQ(out[3], 0.25f);
}
