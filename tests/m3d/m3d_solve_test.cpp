/*
 * Checks the scalar helpers and small solvers against hand-worked values, mostly as tables whose
 * rows pair an input with its expected result. Several outputs are primed with a marker value, so
 * a missing write, or a write after a refusal, shows up. The bisection and golden-section tests
 * hand a callback and an opaque PROBE to the search, which calls back with trial positions. The
 * probe counts those calls, so cost and termination are checked along with the answer; it is set
 * afresh before each search to restart the count.
 */
#include "engine/m3d/m3d_solve.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_vector.h"

#include <gtest/gtest.h>

TEST(m3dScalarSteps, CountDownReportsExpiryOnce)
{
    float timer = 0.5f;
    // True marks the call that runs the timer out, so an event fired on true fires once: 0.5 - 0.5
    // gives true, and the next call, starting at 0, gives false.
    EXPECT_TRUE(m3dCountDown(timer, 0.5f));
    EXPECT_EQ(timer, 0.0f);
    EXPECT_FALSE(m3dCountDown(timer, 0.5f));   // already stopped
    EXPECT_EQ(timer, 0.0f);

    timer = 0.3f;
    EXPECT_FALSE(m3dCountDown(timer, 0.1f));
    EXPECT_NEAR(timer, 0.2f, 1e-6f);

    timer = 0.0000005f;   // below 1e-6 counts as stopped
    // The leftover is cleared to exactly 0 without reporting expiry, since the timer counted as
    // stopped before the call.
    EXPECT_FALSE(m3dCountDown(timer, 0.1f));
    EXPECT_EQ(timer, 0.0f);
}

TEST(m3dScalarSteps, StepTowards)
{
    struct {
        float current, target, step, out;
        bool reached;
    } cases[] = {
        {0.0f, 1.0f, 0.4f, 0.4f, false}, {0.8f, 1.0f, 0.4f, 1.0f, true},   // passes the target: held there
        {1.0f, 0.0f, 0.4f, 0.6f, false},                                   // downwards
        {0.3f, 0.0f, 0.4f, 0.0f, true},  {2.0f, 2.0f, 0.4f, 2.0f, true},   // already there
    };
    for (const auto& c : cases) {
        // No row expects -99, so an output left unwritten is caught.
        float out = -99.0f;
        EXPECT_EQ(m3dStepTowards(out, c.current, c.target, c.step), c.reached) << c.current << " -> " << c.target;
        EXPECT_NEAR(out, c.out, 1e-6f) << c.current << " -> " << c.target;
    }
}

TEST(m3dScalarSteps, WrapDegrees)
{
    struct {
        float x, to360, to180;
    } cases[] = {
        {370.0f, 10.0f, 10.0f},    {-10.0f, 350.0f, -10.0f}, {-360.0f, 360.0f, 0.0f}, {190.0f, 190.0f, -170.0f},
        {180.0f, 180.0f, -180.0f}, {0.0f, 0.0f, 0.0f},       {720.0f, 0.0f, 0.0f},    {-370.0f, 350.0f, -10.0f},
    };
    // The half-turn wrap excludes +180: 180 becomes -180, and 190 becomes 190 - 360 = -170. The
    // full-turn wrap gives 360 for -360 but 0 for 720, so callers can't assume a result below 360.
    for (const auto& c : cases) {
        EXPECT_NEAR(m3dWrapDeg360(c.x), c.to360, 1e-3f) << c.x;
        EXPECT_NEAR(m3dWrapDeg180(c.x), c.to180, 1e-3f) << c.x;
    }
}

TEST(m3dScalarSteps, NextPow2)
{
    struct {
        uint32_t n, pow2;
    } cases[] = {
        {5, 8}, {8, 8}, {1, 1}, {0, 0}, {3, 4}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0xffffffffu, 0},
    };
    // Zero doubles as the overflow answer, because above 0x80000000 no larger power of two fits in
    // 32 bits. Code that sizes storage from the result has to handle 0.
    for (const auto& c : cases)
        EXPECT_EQ(m3dNextPow2(c.n), c.pow2) << c.n;
}

TEST(m3dScalarSteps, FiniteChecks)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    const float denormal = std::numeric_limits<float>::denorm_min();
    struct {
        float x;
        bool finite;
    } cases[] = {
        {inf, false},    {-inf, false},    {nan, false},     {-nan, false},
        {largest, true}, {-largest, true}, {denormal, true}, {0.0f, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m3dIsFinite(c.x), c.finite) << c.x;
        uint32_t bits;
        std::memcpy(&bits, &c.x, sizeof bits);
        EXPECT_EQ(m3dIsFiniteBits(bits), c.finite) << c.x;
        EXPECT_EQ((m3dV2{c.x, 1.0f}).IsFinite(), c.finite) << c.x;
        EXPECT_EQ((m3dV2{1.0f, c.x}).IsFinite(), c.finite) << c.x;
        float four[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        for (int i = 0; i < 4; ++i) {
            // One slot at a time is replaced and then restored, so a check that skips a component
            // fails at that index.
            float saved = four[i];
            four[i] = c.x;
            EXPECT_EQ(m3dIsFinite4(four), c.finite) << c.x << " at " << i;
            four[i] = saved;
        }
    }
    EXPECT_EQ(m3dIsFiniteBits(0x7fc00001u), false);   // a signalling-style NaN pattern
}

TEST(m3dScalarSteps, SmoothStep)
{
    struct {
        float x, y;
    } cases[] = {
        {0.5f, 0.5f},
        {-1.0f, 0.0f},
        {2.0f, 1.0f},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {0.25f, 0.15625f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    // For 0.25 the curve gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. Inputs outside 0..1 are held
    // to the ends, and NaN must come out as 0 instead of spreading.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(m3dSmoothStep(c.x), c.y) << c.x;
}

TEST(m3dSolve, Solve2x2)
{
    float x = 7.0f, y = 7.0f;
    EXPECT_TRUE(m3dSolve2x2(x, y, 1, 3, 2, -1, 7, 0));   // x + 3y = 7, 2x - y = 0
    EXPECT_NEAR(x, 1.0f, 1e-6f);
    EXPECT_NEAR(y, 2.0f, 1e-6f);

    x = y = 7.0f;
    EXPECT_FALSE(m3dSolve2x2(x, y, 1, 2, 2, 4, 1, 1));           // parallel rows
    // These rows are not parallel, but a determinant this close to zero must be refused as well.
    EXPECT_FALSE(m3dSolve2x2(x, y, 1e-4f, 0, 0, 1e-3f, 1, 1));   // determinant 1e-7
    EXPECT_EQ(x, 7.0f);                                          // untouched on failure
    EXPECT_EQ(y, 7.0f);
}

TEST(m3dSolve, Quadratic)
{
    struct {
        float a, b, c;
        int roots;
        float r1, r2;
    } cases[] = {
        {0, 0, 1, 0, 9, 9},       // neither quadratic nor linear
        {1, -2, 1, 1, 1, 1},      // double root
        {1, 0, -1, 2, -1, 1},     // ordered for positive a
        {1, 0, 1, 0, 9, 9},       // complex roots
        {0, 2, -4, 1, 2, 2},      // linear
        {-1, 0, 4, 2, 2, -2},     // negative a: r1 = (-b - √D)/2a
        {1, 0, 1e-6f, 1, 0, 0},   // a discriminant just below zero counts as zero
    };
    for (const auto& c : cases) {
        // Rows without roots expect the primed 9, so both outputs must stay untouched there; a
        // single root goes to both. For a = -1, c = 4, D is 16 and r1 = -4 / -2 = 2, which puts
        // the larger root first.
        float r1 = 9, r2 = 9;
        EXPECT_EQ(m3dSolveQuadratic(r1, r2, c.a, c.b, c.c), c.roots) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(r1, c.r1, 1e-5f) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(r2, c.r2, 1e-5f) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(m3dSolve, TriangleWave)
{
    struct {
        float p, t, y;
    } cases[] = {
        {4, 0, 0}, {4, 1, 1},   {4, 2, 0}, {4, 3, -1}, {4, 4, 0},         {4, 0.5f, 0.5f},
        {4, 5, 1}, {4, -1, -1}, {0, 0, 0}, {0, -1, 0}, {2, 1.25f, -0.5f},
    };
    // The period scales the shape: 1.25 in a period of 2 is the same phase as 2.5 in a period of
    // 4, hence -0.5. A period of 0 must give 0, not a division by zero.
    for (const auto& c : cases)
        EXPECT_NEAR(m3dTriangleWave(c.p, c.t), c.y, 1e-6f) << c.p << " " << c.t;
}

namespace {

struct PROBE {
    float shift;
    int calls;
};

// Changes sign at shift, which is what bisection needs. The cast is unchecked, so the context must
// point to a PROBE.
float Linear(void* context, float x)
{
    auto* p = static_cast<PROBE*>(context);
    ++p->calls;
    return x - p->shift;
}

// Touches zero at shift without changing sign, so it suits the minimum search and not bisection.
float Parabola(void* context, float x)
{
    auto* p = static_cast<PROBE*>(context);
    ++p->calls;
    return (x - p->shift) * (x - p->shift);
}

}   // namespace

TEST(m3dSolve, BisectBracketsTheRoot)
{
    PROBE probe = {1.3f, 0};
    float lo = 0, hi = 0;
    EXPECT_TRUE(m3dBisect(Linear, &probe, 0.0f, 4.0f, 1e-3f, lo, hi));
    EXPECT_LE(lo, 1.3f);
    EXPECT_GE(hi, 1.3f);
    EXPECT_LE(hi - lo, 1e-3f);

    probe = {2.0f, 0};   // hit exactly at the first midpoint
    EXPECT_TRUE(m3dBisect(Linear, &probe, 0.0f, 4.0f, 1e-3f, lo, hi));
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(hi, 2.0f);
    // Both ends and the midpoint: an exact zero ends the search at once.
    EXPECT_EQ(probe.calls, 3);

    probe = {0.0f, 0};   // root at a
    EXPECT_TRUE(m3dBisect(Linear, &probe, 0.0f, 4.0f, 1e-3f, lo, hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(probe.calls, 1);
}

TEST(m3dSolve, BisectRefusesASameSignBracket)
{
    PROBE probe = {-5.0f, 0};   // positive over the whole bracket
    float lo = 42, hi = 42;
    EXPECT_FALSE(m3dBisect(Linear, &probe, 0.0f, 4.0f, 1e-3f, lo, hi));
    // The values at the ends are 5 and 9, so two calls are enough to refuse, and the outputs stay
    // as they were.
    EXPECT_EQ(probe.calls, 2);
    EXPECT_EQ(lo, 42.0f);
}

TEST(m3dSolve, SearchesEndWithAToleranceBelowFloatResolution)
{
    float lo = 0, hi = 0;
    PROBE probe = {1.3f, 0};
    // A width of 0 may never be reached between neighbouring floats, so the search has to stop by
    // itself; the call limit below turns a near-endless loop into a failure.
    EXPECT_TRUE(m3dBisect(Linear, &probe, 0.0f, 4.0f, 0.0f, lo, hi));
    EXPECT_LE(lo, 1.3f);
    EXPECT_GE(hi, 1.3f);
    EXPECT_LT(probe.calls, 100);

    probe = {1.3f, 0};
    m3dGoldenMin(Parabola, &probe, 0.0f, 4.0f, 0.0f, lo, hi);
    EXPECT_NEAR(lo, 1.3f, 1e-3f);
    EXPECT_LT(probe.calls, 1000);
}

TEST(m3dSolve, GoldenMinBracketsTheMinimum)
{
    // Minima near either end and in between make the search discard from both sides.
    for (float at : {0.2f, 1.3f, 3.9f}) {
        PROBE probe = {at, 0};
        float lo = 0, hi = 0;
        m3dGoldenMin(Parabola, &probe, 0.0f, 4.0f, 1e-3f, lo, hi);
        EXPECT_LE(hi - lo, 1e-3f) << at;
        EXPECT_NEAR((lo + hi) * 0.5f, at, 2e-3f) << at;
    }
}
