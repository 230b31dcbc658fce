#include <gtest/gtest.h>

#include <cmath>

#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline_samplers.h"

namespace {

// A weighted key set of n keys whose key i + 1 holds weights[i].
void SetWeights(m3dSPL_WEIGHTS& set, const float* weights, int n)
{
    set.SetKeyCountZeroed(n + 1);
    for (int i = 0; i < n; ++i)
        set.SetWeight(i, weights[i]);
}

// Barycentric test with a small tolerance: p in the plane of a, b, c and
// within the triangle.
bool InTriangle(const m3dV& p, const m3dV& a, const m3dV& b, const m3dV& c)
{
    const m3dV e1 = b - a, e2 = c - a, d = p - a;
    const float d11 = m3dV::Dot(e1, e1), d12 = m3dV::Dot(e1, e2), d22 = m3dV::Dot(e2, e2);
    const float d1 = m3dV::Dot(d, e1), d2 = m3dV::Dot(d, e2);
    const float det = d11 * d22 - d12 * d12;
    const float v = (d22 * d1 - d12 * d2) / det;
    const float w = (d11 * d2 - d12 * d1) / det;
    const m3dV back = a + e1 * v + e2 * w;
    return v >= -1e-5f && w >= -1e-5f && v + w <= 1.0f + 1e-5f && (back - p).Length() < 1e-4f;
}

}   // namespace

TEST(m3dSPL_WEIGHTS, MakeCumulativeSumsTheWeightsOfTheSegments)
{
    const struct {
        float weights[3];
        float times[4];
    } cases[] = {
        {{1, 1, 2}, {0, 0.25f, 0.5f, 1}},
        {{3, 0, 1}, {0, 0.75f, 0.75f, 1}},
        // Weights that sum to nothing spread the keys evenly instead of
        // dividing by zero.
        {{0, 0, 0}, {0, 1.0f / 3.0f, 2.0f / 3.0f, 1}},
        {{-1, 0, 1}, {0, 1.0f / 3.0f, 2.0f / 3.0f, 1}},
    };
    for (const auto& c : cases) {
        m3dSPL_WEIGHTS set;
        SetWeights(set, c.weights, 3);
        set.MakeCumulative();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(set.GetKeyTime(i), c.times[i]) << c.weights[0] << " key " << i;
    }
}

TEST(m3dSPL_WEIGHTS, PickWeightedFollowsTheWeights)
{
    m3dGlobalRand().state = 12345;
    // Two keys: one segment, always 0, and one step per draw.
    m3dSPL_WEIGHTS two;
    const float one[] = {5.0f};
    SetWeights(two, one, 1);
    two.MakeCumulative();
    for (int i = 0; i < 100; ++i) {
        const uint32_t before = m3dGlobalRand().state;
        int index = -7;
        EXPECT_EQ(two.PickWeighted(&index), 0);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(m3dGlobalRand().state, before * 214013u + 2531011u);
    }

    // A segment of zero weight is never picked; the others in proportion.
    m3dSPL_WEIGHTS set;
    const float weights[] = {1, 0, 3};
    SetWeights(set, weights, 3);
    set.MakeCumulative();
    int counts[3] = {};
    for (int i = 0; i < 8000; ++i) {
        const int k = set.PickWeighted();
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
        ++counts[k];
    }
    EXPECT_EQ(counts[1], 0);
    EXPECT_NEAR(double(counts[2]) / counts[0], 3.0, 0.3);

    // Fewer than two keys: 0.
    m3dSPL_WEIGHTS empty;
    EXPECT_EQ(empty.PickWeighted(), 0);
}

TEST(m3dSPL_TRIANGLES, PointsLieInTheTriangleDrawnInProportionToArea)
{
    // Triangle 0 of area 1, triangle 1 of area 3 (in another plane), then
    // the closing key.
    const m3dV t0[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    const m3dV t1[3] = {{10, 5, 0}, {10, 5, 3}, {10, 7, 0}};
    m3dSPL_TRIANGLES set;
    set.SetKeyCountZeroed(3);
    set.SetTriangleKey(0, t0[0], t0[1], t0[2]);
    set.SetTriangleKey(1, t1[0], t1[1], t1[2]);
    set.BuildAreaWeights();
    EXPECT_FLOAT_EQ(set.GetKeyTime(1), 0.25f);
    EXPECT_FLOAT_EQ(set.GetKeyTime(2), 1.0f);

    m3dGlobalRand().state = 777;
    int counts[2] = {};
    for (int i = 0; i < 10000; ++i) {
        int index = -1;
        m3dV p;
        set.RandomPointOnTriangles(index, p);
        ASSERT_TRUE(index == 0 || index == 1);
        const m3dV* t = index == 0 ? t0 : t1;
        ASSERT_TRUE(InTriangle(p, t[0], t[1], t[2])) << index << ": " << p.x << ", " << p.y << ", " << p.z;
        ++counts[index];
    }
    EXPECT_NEAR(double(counts[1]) / counts[0], 3.0, 0.3);

    // The same generator state gives the same point.
    m3dGlobalRand().state = 99;
    int i1, i2;
    m3dV p1, p2;
    set.RandomPointOnTriangles(i1, p1);
    m3dGlobalRand().state = 99;
    set.RandomPointOnTriangles(i2, p2);
    EXPECT_EQ(i1, i2);
    EXPECT_TRUE(m3dV::IsNear(p1, p2, 1e-9f));
}

TEST(m3dSPL_TRIANGLES, KeysAreAddressedAsStored)
{
    m3dSPL_TRIANGLES set;
    set.SetKeyCountZeroed(2);
    const float corners[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    set.SetKeyValueRaw(1, corners);
    set.SetKeyTime(1, 0.5f);
    const float* key = set.KeyAddress(1);
    EXPECT_EQ(key, set.GetData() + 10);   // 10 floats a key: the time, then nine
    EXPECT_EQ(key[0], 0.5f);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(key[1 + k], corners[k]);

    // A kind with fewer than nine value floats has no triangles: unchanged.
    m3dSPL_WEIGHTS weights;
    weights.SetKeyCountZeroed(2);
    weights.SetTriangleKey(0, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});
    EXPECT_EQ(weights.KeyAddress(0)[1], 0.0f);
    EXPECT_EQ(weights.KeyAddress(1)[0], 0.0f);
}
