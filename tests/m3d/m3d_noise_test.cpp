/*
 * Checks noise functions by the properties of their random tables, by exact values at lattice
 * points, and by sums worked out a second way. The tables are drawn from the global random
 * generator, so a test that needs repeatable ones sets its state before building them. Tests on
 * the fixture run between m3dInit and m3dTerm, which create and destroy the shared noise and the
 * shared Lagrange spline; the others build a noise of their own. That spline is also needed by the
 * cubic evaluation of a separately built noise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_startup.h"

namespace {

// A noise whose entries are values (4 bytes) or impulses (16 bytes), read
// with the kernel sum.
class KERNEL_NOISE : public m3dNOISE {
public:
    KERNEL_NOISE(int entrySize, int count) : m3dNOISE(0, entrySize, count) {}
    float Evaluate(const m3dV& p) const override { return EvaluateKernel(p); }
    // Reads the entry at the hash itself, which fits one float per entry. Impulses have four
    // floats, so their test multiplies the hash by 4.
    float Value(int i, int j, int k) const { return GetEntries()[Hash(i, j, k)]; }
};

// Pseudo-random points over a wide range, negative ones included.
std::vector<m3dV> SamplePoints(int n)
{
    // Its own generator with a fixed state gives the same points in each run and leaves the global
    // generator, which the tables depend on, undisturbed.
    m3dRAND r{4242};
    std::vector<m3dV> points;
    for (int i = 0; i < n; ++i)
        points.push_back({r.NextFloatSym(300.0f), r.NextFloatSym(300.0f), r.NextFloatSym(300.0f)});
    return points;
}

class m3dNoiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before m3dInit, which draws the tables from this generator.
        m3dGlobalRand().state = 0;
        ASSERT_TRUE(m3dInit());
        m_noise = m3dGlobalNoise();
        ASSERT_NE(m_noise, nullptr);
    }
    // Also runs after tests that have called m3dTerm themselves, so a second call has to be
    // harmless.
    void TearDown() override { m3dTerm(); }
    // Borrowed from the library and read once in SetUp. Tests that rebuild or destroy the noise
    // ask m3dGlobalNoise again instead of using this pointer.
    const m3dNOISE_GRAD* m_noise = nullptr;
};

}   // namespace

TEST_F(m3dNoiseTest, TablesAreAPermutationAndUnitGradients)
{
    EXPECT_EQ(m_noise->GetCount(), 512);
    EXPECT_EQ(m_noise->GetEntrySize(), 12);
    EXPECT_EQ(m_noise->GetMode(), 0);
    // Sorted on a copy, a permutation must read 0, 1, 2 and so on up to 511; a repeated or missing
    // number breaks the run.
    std::vector<int32_t> p(m_noise->GetPermutation(), m_noise->GetPermutation() + 512);
    std::sort(p.begin(), p.end());
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(p[i], i);
    for (int i = 0; i < 512; ++i) {
        // An entry of 12 bytes is three floats, hence the step of 3.
        const float* g = m_noise->GetEntries() + 3 * i;
        EXPECT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0f, 1e-5f) << i;
    }
    // The shared Lagrange spline: four keys at times 0..3.
    const m3dSPL_LAGRANGE* lagrange = m3dGlobalLagrange4();
    ASSERT_NE(lagrange, nullptr);
    ASSERT_EQ(lagrange->GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lagrange->GetKeyTime(i), float(i));
}

TEST_F(m3dNoiseTest, GradientNoiseIsZeroOnTheLatticeAndWithinUnitRange)
{
    // At a lattice point the offset to its own gradient is zero and the other corners have no
    // weight, so the result is exactly 0. The points include negative coordinates and ones past
    // the 512 table entries, where the index has to wrap.
    const m3dV lattice[] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, -11}, {511, -512, 1024}, {-1, -1, -1}, {100, 0, -300}};
    for (const m3dV& p : lattice)
        EXPECT_EQ(m_noise->Evaluate(p), 0.0f) << p.x << ", " << p.y << ", " << p.z;

    float lo = 0.0f, hi = 0.0f;
    for (const m3dV& p : SamplePoints(20000)) {
        const float v = m_noise->Evaluate(p);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Not a constant: the values spread over much of the range.
    EXPECT_LT(lo, -0.5f);
    EXPECT_GT(hi, 0.5f);

    // Coordinates beyond the lattice's int range (or not numbers) stay in range.
    for (const m3dV& p : {m3dV{1e20f, 0.5f, 0.5f}, m3dV{NAN, 0.5f, 0.5f}, m3dV{-INFINITY, 0.25f, 3.5f}}) {
        // Both comparisons are false for NaN, so a NaN result fails here as well as one out of
        // range.
        const float v = m_noise->Evaluate(p);
        EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << v;
    }
}

TEST_F(m3dNoiseTest, SameGeneratorStateBuildsTheSameTables)
{
    const std::vector<m3dV> points = SamplePoints(200);
    auto snapshot = [&] {
        // Fetched anew in each snapshot, since m3dNoiseInit has run in between.
        const m3dNOISE_GRAD* n = m3dGlobalNoise();
        std::vector<float> out(n->GetEntries(), n->GetEntries() + 3 * 512);
        for (int i = 0; i < 512; ++i)
            out.push_back(float(n->GetPermutation()[i]));
        for (const m3dV& p : points)
            out.push_back(n->Evaluate(p));
        return out;
    };
    m3dGlobalRand().state = 31337;
    ASSERT_TRUE(m3dNoiseInit());
    const std::vector<float> first = snapshot();
    m3dGlobalRand().state = 31337;
    ASSERT_TRUE(m3dNoiseInit());
    EXPECT_EQ(snapshot(), first);
    // The state is not set again here, so the generator carries on from where the second build
    // left it and the tables differ.
    ASSERT_TRUE(m3dNoiseInit());   // another state, other tables
    EXPECT_NE(snapshot(), first);
}

TEST_F(m3dNoiseTest, TermDestroysBothAndClearsThePointers)
{
    m3dTerm();
    EXPECT_EQ(m3dGlobalNoise(), nullptr);
    EXPECT_EQ(m3dGlobalLagrange4(), nullptr);
    m3dTerm();   // nothing left: harmless
    // Start-up resets the shared identity and makes both again.
    m3dIdentity3.m[0][1] = 5.0f;
    ASSERT_TRUE(m3dInitMath());
    EXPECT_EQ(m3dIdentity3.m[0][1], 0.0f);
    EXPECT_NE(m3dGlobalNoise(), nullptr);
    EXPECT_NE(m3dGlobalLagrange4(), nullptr);
}

// The argument is the squared distance d. The values fit 1 - 2.5d² + 1.5d³ up to 1 and (4 - 8d +
// 5d² - d³) / 2 from there to 4: 0.5 gives 1 - 0.625 + 0.1875 = 0.5625. The curve is cut, not
// faded: 4 still gives -6 and 4.001 gives 0.
TEST(m3dNoiseKernel, PiecesOfTheSquaredDistance)
{
    const struct {
        float d, w;
    } cases[] = {{0, 1}, {0.5f, 0.5625f}, {1, 0}, {1.5f, -0.0625f}, {2, 0}, {3, -1}, {4, -6}, {4.001f, 0}, {9, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(m3dNoiseKernel(c.d), c.w, 1e-5f) << c.d;
}

TEST(m3dNOISE, KernelSumAtALatticePoint)
{
    m3dGlobalRand().state = 5;
    KERNEL_NOISE values(4, 64);
    ASSERT_TRUE(values.InitValues());
    for (int i = 0; i < 64; ++i) {
        EXPECT_GE(values.GetEntries()[i], -1.0f);
        EXPECT_LE(values.GetEntries()[i], 1.0f);
    }
    // The point itself, minus the 8 at squared distance 3, minus 6 times the
    // 6 at squared distance 4; those at 1 and 2 weigh nothing.
    const int x = 3, y = -2, z = 5;
    // The point's own entry has distance 0 and weight 1. Lattice points at squared distance 5 or
    // more lie past the kernel's cut and add nothing.
    float expected = values.Value(x, y, z);
    for (int dx : {-1, 1})
        for (int dy : {-1, 1})
            for (int dz : {-1, 1})
                expected -= values.Value(x + dx, y + dy, z + dz);
    for (int s : {-2, 2}) {
        expected -= 6.0f * values.Value(x + s, y, z);
        expected -= 6.0f * values.Value(x, y + s, z);
        expected -= 6.0f * values.Value(x, y, z + s);
    }
    EXPECT_NEAR(values.Evaluate({float(x), float(y), float(z)}), expected, 1e-4f);

    // The wrong entry kind: refused, and the sums give 0.
    KERNEL_NOISE gradients(12, 64);
    EXPECT_FALSE(gradients.InitValues());
    EXPECT_FALSE(gradients.InitImpulses());
    EXPECT_EQ(gradients.EvaluateKernel({0.5f, 0.5f, 0.5f}), 0.0f);
    EXPECT_EQ(values.EvaluateImpulses({0.5f, 0.5f, 0.5f}), 0.0f);
    KERNEL_NOISE none(4, 0);
    EXPECT_FALSE(none.Init());
}

TEST(m3dNOISE, ImpulsesSumOneJitteredImpulsePerCell)
{
    m3dGlobalRand().state = 8;
    KERNEL_NOISE impulses(16, 32);
    ASSERT_TRUE(impulses.InitImpulses());
    const float* e = impulses.GetEntries();
    // The first three floats place the impulse inside its cell, from 0 to 1 on each axis; the
    // fourth is its signed strength.
    for (int i = 0; i < 32; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(e[4 * i + k], 0.0f);
            EXPECT_LE(e[4 * i + k], 1.0f);
        }
        EXPECT_GE(e[4 * i + 3], -1.0f);
        EXPECT_LE(e[4 * i + 3], 1.0f);
    }
    // Brute force over the 5 x 5 x 5 cells around (0.3, 0.6, 0.9).
    const m3dV p = {0.3f, 0.6f, 0.9f};
    // Two cells each way are enough, as the kernel ends at distance 2. Beyond them, the nearest an
    // impulse can come is x = 3 seen from 0.9, which is 2.1 away.
    float expected = 0.0f;
    for (int ox = -2; ox <= 2; ++ox)
        for (int oy = -2; oy <= 2; ++oy)
            for (int oz = -2; oz <= 2; ++oz) {
                const float* c = e + 4 * impulses.Hash(ox, oy, oz);
                const float dx = p.x - (ox + c[0]), dy = p.y - (oy + c[1]), dz = p.z - (oz + c[2]);
                expected += c[3] * m3dNoiseKernel(dx * dx + dy * dy + dz * dz);
            }
    EXPECT_NEAR(impulses.EvaluateImpulses(p), expected, 1e-5f);
}

// Uses the fixture although it builds its own noise, because EvaluateCubic needs the shared spline
// that m3dInit creates.
TEST_F(m3dNoiseTest, CubicPassesThroughTheLatticeValues)
{
    m3dGlobalRand().state = 77;
    KERNEL_NOISE values(4, 128);
    ASSERT_TRUE(values.InitValues());
    for (const m3dV& p : {m3dV{0, 0, 0}, m3dV{4, -3, 9}, m3dV{-20, 17, 2}})
        EXPECT_NEAR(values.EvaluateCubic(p), values.Value(int(p.x), int(p.y), int(p.z)), 1e-4f);
    // Between lattice points it stays near the values around.
    const float mid = values.EvaluateCubic({0.5f, 0.5f, 0.5f});
    // Interpolation can overshoot the entries' own range of -1 to 1, so the limit is loose and
    // catches only a wildly wrong result.
    EXPECT_LT(std::fabs(mid), 4.0f);

    m3dTerm();   // without the shared spline: 0
    EXPECT_EQ(values.EvaluateCubic({0, 0, 0}), 0.0f);
}
