// Light constants: the light-constant table's layout, the padding record,
// spot terms, and the specular fit table (its rows against a reference fit
// computed here, its exponents, the row lookup, the driver's start).

#include "engine/video/vid_light_consts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>

#include "engine/video/vid_driver.h"

namespace {

// --- a reference fit in plain double arithmetic

double RefFitError(double s, double o, int n, double t)
{
    const double l = o + s * t;
    return (l < 0.0 ? 0.0 : l * l * l * l) - std::pow(t, n);
}

double RefFitErrorSlope(double s, double o, int n, double t)
{
    const double l = o + s * t;
    return (l < 0.0 ? 0.0 : 4.0 * s * l * l * l) - (n == 0 ? 0.0 : n * std::pow(t, n - 1));
}

// Largest |error| on [lo, hi]: bisection on the sign of d|error|/dt.
double RefFitMaxError(double s, double o, int n, double lo, double hi)
{
    while (hi - lo > 0.0001) {
        const double m = 0.5 * (lo + hi);
        const double e = RefFitError(s, o, n, m);
        const double g = RefFitErrorSlope(s, o, n, m);
        if ((e >= 0.0 && g > 0.0) || (e < 0.0 && g < 0.0))
            lo = m;
        else
            hi = m;
    }
    return std::fabs(RefFitError(s, o, n, 0.5 * (lo + hi)));
}

struct RefFitLine {
    double s, o, c;
};

RefFitLine RefFit(int n)
{
    double lo = 0.0, hi = 1.0, c = 0.5, s = 0.0, o = 1.0;
    for (int i = 0; i < 1000; ++i) {
        s = (std::pow(c, n / 4.0) - 1.0) / (c - 1.0);
        o = 1.0 - s;
        const double a = RefFitMaxError(s, o, n, 0.0, c);
        const double b = RefFitMaxError(s, o, n, c, 1.0);
        if (std::fabs(a - b) <= 0.0001)
            break;
        (b > a ? lo : hi) = c;
        c = 0.5 * (lo + hi);
    }
    return {s, o, c};
}

// Largest |error| of a stored row over [lo, hi] by dense sampling.
double SampledFitError(const vidSPECULAR_FIT_ROW& row, int n, double lo, double hi)
{
    double worst = 0.0;
    const int steps = 20000;
    for (int i = 0; i <= steps; ++i) {
        const double t = lo + (hi - lo) * i / steps;
        worst = std::max(worst, std::fabs(RefFitError(row.slope, row.offset, n, t)));
    }
    return worst;
}

}   // namespace

TEST(LightConsts, TableLayoutAndPaddingRecord)
{
    EXPECT_EQ(offsetof(vidLIGHT_TABLE, firstCount), 4u);
    EXPECT_EQ(offsetof(vidLIGHT_TABLE, secondCount), 12u);
    EXPECT_EQ(offsetof(vidLIGHT_TABLE, second), 20u);
    EXPECT_EQ(offsetof(vidLIGHT_TABLE, first), 20u + 2u * 28u * 64u);
    const vidLIGHT_RECORD& pad = vidLightPaddingRecord();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pad.v[i], i == 3 ? 1.0f : 0.0f) << i;
}

TEST(LightConsts, SpotTermsAreZeroOnTheOuterConeAndOneOnTheInner)
{
    const double kDeg = 3.14159265358979323846 / 180.0;
    struct Case {
        float angle, factor;
    } cases[] = {{60.0f, 0.5f}, {90.0f, 0.25f}, {10.0f, 0.9f}, {120.0f, 0.0f}, {170.0f, 0.99f}};
    for (const Case& c : cases) {
        float scale = 0.0f, offset = 0.0f;
        vidSpotTerms(c.angle, c.factor, scale, offset);
        const double atOuter = std::cos(c.angle / 2.0 * kDeg) * scale + offset;
        const double atInner = std::cos(c.angle * c.factor / 2.0 * kDeg) * scale + offset;
        EXPECT_NEAR(atOuter, 0.0, 1e-4 + 1e-6 * std::fabs(scale)) << c.angle << " " << c.factor;
        EXPECT_NEAR(atInner, 1.0, 1e-4 + 1e-6 * std::fabs(scale)) << c.angle << " " << c.factor;
    }
    // Inner and outer cone equal: a finite, hard edge instead of 1 / 0.
    float scale = 0.0f, offset = 0.0f;
    vidSpotTerms(60.0f, 1.0f, scale, offset);
    ASSERT_TRUE(std::isfinite(scale) && std::isfinite(offset));
    EXPECT_NEAR(std::cos(30.0 * kDeg) * scale + offset, 0.0, 0.5);
    EXPECT_GE(std::cos(29.9 * kDeg) * scale + offset, 1.0);
    EXPECT_LE(std::cos(30.1 * kDeg) * scale + offset, 0.0);
}

TEST(LightConsts, SpecularFitRowsSampleTheirExponents)
{
    const int expected[24] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 20, 24, 28,
                              32, 36, 40, 44, 48, 56, 64, 72, 80, 88, 96, 104};
    for (int r = 0; r < 24; ++r) {
        EXPECT_EQ(vidSpecularFitExponent(r), expected[r]) << r;
        // The lookup of a row's own exponent finds that row.
        EXPECT_EQ(vidSpecularFitRowIndex(expected[r]), r) << r;
    }
    EXPECT_EQ(vidSpecularFitExponent(-1), -1);
    EXPECT_EQ(vidSpecularFitExponent(24), -1);
}

TEST(LightConsts, SpecularFitRowLookup)
{
    struct Case {
        int32_t exponent, row;
    } cases[] = {{1, 0},   {16, 8},  {20, 9},   {48, 16},  {104, 23},      {200, 23},      {0, 0},   {-7, 0},
                 {3, 1},   {15, 7},  {18, 8},   {23, 9},   {44, 15},       {47, 15},       {52, 16}, {55, 16},
                 {56, 17}, {96, 22}, {103, 22}, {111, 23}, {INT32_MIN, 0}, {INT32_MAX, 23}};
    BuildSpecularFitTable();
    const vidSPECULAR_FIT_ROW* table = vidGetSpecularFitTable();
    for (const Case& c : cases) {
        EXPECT_EQ(vidSpecularFitRowIndex(c.exponent), c.row) << c.exponent;
        EXPECT_EQ(&SpecularFitRow(c.exponent), &table[c.row]) << c.exponent;
    }
}

TEST(LightConsts, SpecularFitMatchesTheReferenceFit)
{
    BuildSpecularFitTable();
    const vidSPECULAR_FIT_ROW* table = vidGetSpecularFitTable();
    for (int r = 0; r < vidSPECULAR_FIT_ROWS; ++r) {
        const int n = vidSpecularFitExponent(r);
        const RefFitLine ref = RefFit(n);
        EXPECT_NEAR(table[r].slope, ref.s, 1e-4) << "row " << r;
        EXPECT_NEAR(table[r].offset, ref.o, 1e-4) << "row " << r;
        // The line meets t^(n/4) at t = 1, and the worst errors on the two
        // sides of the crossing are balanced (sampled here, not bisected).
        EXPECT_NEAR(table[r].slope + table[r].offset, 1.0, 1e-5) << "row " << r;
        const double below = SampledFitError(table[r], n, 0.0, ref.c);
        const double above = SampledFitError(table[r], n, ref.c, 1.0);
        EXPECT_NEAR(below, above, 1e-3) << "row " << r;
        EXPECT_LT(std::max(below, above), 0.1) << "row " << r;
    }
    // n = 0 and n = 4 are exact: a constant 1 and the line t itself.
    EXPECT_NEAR(table[0].slope, 0.0, 1e-6);
    EXPECT_NEAR(table[0].offset, 1.0, 1e-6);
    EXPECT_NEAR(table[2].slope, 1.0, 1e-6);
    EXPECT_NEAR(table[2].offset, 0.0, 1e-6);
}

TEST(LightConsts, TheDriverStartBuildsTheSpecularFitTable)
{
    auto* rows = const_cast<vidSPECULAR_FIT_ROW*>(vidGetSpecularFitTable());
    for (int r = 0; r < vidSPECULAR_FIT_ROWS; ++r)
        rows[r] = {};
    vidDRIVER driver;
    ASSERT_TRUE(driver.StartDriver());
    const RefFitLine ref = RefFit(32);
    EXPECT_NEAR(SpecularFitRow(32).slope, ref.s, 1e-4);
    EXPECT_NEAR(SpecularFitRow(32).offset, ref.o, 1e-4);
    EXPECT_NEAR(SpecularFitRow(0).offset, 1.0f, 1e-6);
    driver.StopDriver();
}
