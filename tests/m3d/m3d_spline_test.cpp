#include "engine/m3d/m3d_segment.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/os/os_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Gives tests the flag states that only packing and file records produce.
template <class T>
struct FLAGGED : T {
    void ForceFlags(uint8_t f) { this->flags = f; }
};

m3dSPL_LINEAR1D Make1D(std::initializer_list<std::pair<float, float>> keys)
{
    m3dSPL_LINEAR1D s;
    s.SetKeyCount(int(keys.size()));
    int i = 0;
    for (auto [t, y] : keys)
        s.SetKey(i++, t, y);
    return s;
}

m3dSPL_LINEAR3D Make3D(std::initializer_list<std::pair<float, m3dV>> keys)
{
    m3dSPL_LINEAR3D s;
    s.SetKeyCount(int(keys.size()));
    int i = 0;
    for (const auto& [t, v] : keys)
        s.SetKey(i++, t, v);
    return s;
}

std::vector<float> Times(const m3dSPL& s)
{
    std::vector<float> t;
    for (int i = 0; i < s.GetKeyCount(); ++i)
        t.push_back(s.GetKeyTime(i));
    return t;
}

std::vector<float> Values1D(const m3dSPL& s)
{
    std::vector<float> v;
    for (int i = 0; i < s.GetKeyCount(); ++i) {
        float y;
        s.GetKeyValue(i, &y);
        v.push_back(y);
    }
    return v;
}

m3dQUAT RotZ(float degrees)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(degrees, {0, 0, 1});
    return q;
}

void ExpectQuatNear(const m3dQUAT& q, const m3dQUAT& e, float eps = 1e-5f)
{
    EXPECT_NEAR(q.w, e.w, eps);
    EXPECT_NEAR(q.x, e.x, eps);
    EXPECT_NEAR(q.y, e.y, eps);
    EXPECT_NEAR(q.z, e.z, eps);
}

}   // namespace

// ---------------------------------------------------------------------------
// Storage

TEST(m3dSPL, KindsHaveTheirLayouts)
{
    m3dSPL_LINEAR1D s1;
    m3dSPL_LINEAR3D s3;
    m3dSPL_QUAT sq;
    m3dSPL_COLOR sc;
    struct {
        const m3dSPL* s;
        int kind, components, values;
    } cases[] = {
        {&s1, 0, 1, 1},
        {&s3, 2, 3, 3},
        {&sq, 7, 4, 4},
        {&sc, 8, 4, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.s->GetKind(), c.kind);
        EXPECT_EQ(c.s->GetComponentCount(), c.components);
        EXPECT_EQ(c.s->GetValueCount(), c.values);
        EXPECT_EQ(c.s->GetKeyCount(), 0);
        EXPECT_EQ(c.s->GetData(), nullptr);
    }
}

TEST(m3dSPL, CopyConstructionOwnsItsKeys)
{
    m3dSPL_LINEAR3D a = Make3D({{0, {1, 2, 3}}, {1, {4, 5, 6}}});
    m3dSPL_LINEAR3D b(a);
    ASSERT_NE(b.GetData(), a.GetData());
    a.SetKey(0, 9, m3dV{7, 7, 7});
    float k[4];
    b.GetKey(0, k);
    EXPECT_EQ(k[0], 0.0f);
    EXPECT_EQ(k[1], 1.0f);
    EXPECT_EQ(k[3], 3.0f);
    EXPECT_EQ(b.GetDataSize(), 2 * 16);

    m3dSPL_LINEAR3D empty;
    m3dSPL_LINEAR3D emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetData(), nullptr);
    EXPECT_EQ(emptyCopy.GetKeyCount(), 0);
}

TEST(m3dSPL, AssignCopiesKeysAndEmptiesToNoBuffer)
{
    m3dSPL_LINEAR1D a = Make1D({{0, 1}, {2, 3}, {4, 5}});
    m3dSPL_LINEAR1D b = Make1D({{7, 7}});
    b.Assign(a);
    EXPECT_EQ(Times(b), (std::vector<float>{0, 2, 4}));
    EXPECT_EQ(Values1D(b), (std::vector<float>{1, 3, 5}));
    EXPECT_NE(b.GetData(), a.GetData());

    b.Assign(b);   // onto itself: unchanged
    EXPECT_EQ(Values1D(b), (std::vector<float>{1, 3, 5}));

    m3dSPL_LINEAR1D empty;
    b.Assign(empty);
    EXPECT_EQ(b.GetKeyCount(), 0);
    EXPECT_EQ(b.GetDataSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(m3dSPL, SwapExchangesKeysButNotKinds)
{
    m3dSPL_LINEAR1D a = Make1D({{0, 1}, {1, 2}});
    m3dSPL_LINEAR1D b = Make1D({{5, 9}});
    a.Swap(b);
    EXPECT_EQ(Times(a), (std::vector<float>{5}));
    EXPECT_EQ(Values1D(b), (std::vector<float>{1, 2}));
    EXPECT_EQ(a.GetKind(), 0);
}

TEST(m3dSPL, TypedSettersStoreTheirComponentsInOrder)
{
    m3dSPL_QUAT q;
    q.SetKeyCount(1);
    q.SetKey(0, 2.0f, m3dQUAT{0.1f, 0.2f, 0.3f, 0.4f});
    float k[5];
    q.GetKey(0, k);
    EXPECT_EQ(std::vector<float>(k, k + 5), (std::vector<float>{2.0f, 0.1f, 0.2f, 0.3f, 0.4f}));

    m3dSPL_COLOR c;
    c.SetKeyCount(1);
    c.SetKey(0, 3.0f, m3dCOLOR{10, 20, 30, 40});
    c.GetKey(0, k);
    EXPECT_EQ(std::vector<float>(k, k + 5), (std::vector<float>{3, 10, 20, 30, 40}));

    // A key form wider than the spline's key writes only what fits.
    m3dSPL_LINEAR1D one;
    one.SetKeyCount(1);
    one.SetKey(0, 1.0f, m3dV{6, 7, 8});
    one.SetKey(0, 1.0f, m3dQUAT{5, 7, 8, 9});
    EXPECT_EQ(Values1D(one), (std::vector<float>{5}));
    EXPECT_EQ(one.GetDataSize(), 8);

    float raw[4] = {4.0f, 1, 2, 3};
    m3dSPL_LINEAR3D v = Make3D({{0, {0, 0, 0}}});
    v.SetKeyRaw(0, raw);
    v.GetKey(0, k);
    EXPECT_EQ(std::vector<float>(k, k + 4), (std::vector<float>{4, 1, 2, 3}));
    float value[3] = {9, 8, 7};
    v.SetKeyValue(0, value);
    v.SetKeyTime(0, 6.0f);
    v.GetKey(0, k);
    EXPECT_EQ(std::vector<float>(k, k + 4), (std::vector<float>{6, 9, 8, 7}));
}

TEST(m3dSPL, HasUniformTimes)
{
    struct {
        std::initializer_list<std::pair<float, float>> keys;
        bool uniform;
    } cases[] = {
        {{}, true},
        {{{0, 5}}, true},
        {{{0, 5}, {1, 5}, {2, 5}}, true},
        {{{0, 5}, {1.0000005f, 5}}, true},   // within 1e-6
        {{{0, 5}, {1, 5}, {2.5f, 5}}, false},
        {{{1, 5}, {2, 5}}, false},   // must start at 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make1D(c.keys).HasUniformTimes(), c.uniform);

    // Stored times with the step-2 flag are measured against 2i.
    FLAGGED<m3dSPL_LINEAR1D> s;
    s.SetKeyCount(3);
    for (int i = 0; i < 3; ++i)
        s.SetKey(i, 2.0f * float(i), 0.0f);
    EXPECT_FALSE(s.HasUniformTimes());
    s.ForceFlags(m3dSPL::FLAG_TIME_STEP_2);
    EXPECT_TRUE(s.HasUniformTimes());
}

// ---------------------------------------------------------------------------
// Resizing

TEST(m3dSPL, SetKeyCountZeroedKeepsOldKeysAndClearsNewOnes)
{
    m3dSPL_LINEAR1D s = Make1D({{1, 2}, {3, 4}});
    s.SetKeyCountZeroed(4);
    EXPECT_EQ(Times(s), (std::vector<float>{1, 3, 0, 0}));
    EXPECT_EQ(Values1D(s), (std::vector<float>{2, 4, 0, 0}));
    EXPECT_EQ(s.GetDataSize(), 4 * 8);

    s.SetKeyCountZeroed(1);
    EXPECT_EQ(Values1D(s), (std::vector<float>{2}));
    s.SetKeyCount(0);
    EXPECT_EQ(s.GetData(), nullptr);
    s.SetKeyCount(-3);   // a negative count is no keys
    EXPECT_EQ(s.GetKeyCount(), 0);
    EXPECT_EQ(s.GetDataSize(), 0);
}

TEST(m3dSPL, InsertAndAppendMoveKeysUp)
{
    m3dSPL_LINEAR1D s = Make1D({{0, 10}, {1, 11}, {2, 12}, {3, 13}});
    s.InsertKeys(1, 2);
    ASSERT_EQ(s.GetKeyCount(), 6);
    EXPECT_EQ(s.GetDataSize(), 6 * 8);
    s.SetKey(1, 0.3f, 100.0f);
    s.SetKey(2, 0.6f, 200.0f);
    EXPECT_EQ(Times(s), (std::vector<float>{0, 0.3f, 0.6f, 1, 2, 3}));
    EXPECT_EQ(Values1D(s), (std::vector<float>{10, 100, 200, 11, 12, 13}));

    s.AppendKeys(1);
    s.SetKey(6, 4.0f, 14.0f);
    EXPECT_EQ(Values1D(s).back(), 14.0f);
    EXPECT_EQ(s.GetKeyCount(), 7);

    for (int n : {0, -2}) {
        s.InsertKeys(0, n);
        s.AppendKeys(n);
        EXPECT_EQ(s.GetKeyCount(), 7);
    }

    // An insertion point past the end appends; one before the start prepends.
    s.InsertKeys(50, 1);
    s.SetKey(7, 5.0f, 15.0f);
    s.InsertKeys(-4, 1);
    s.SetKey(0, -1.0f, 9.0f);
    EXPECT_EQ(Values1D(s), (std::vector<float>{9, 10, 100, 200, 11, 12, 13, 14, 15}));
}

TEST(m3dSPL, RemoveKeys)
{
    struct {
        int first, n;
        std::vector<float> left;
    } cases[] = {
        {1, 2, {10, 13, 14}},
        {0, 1, {11, 12, 13, 14}},
        {4, 1, {10, 11, 12, 13}},
        {3, 9, {10, 11, 12}},   // cut at the last key
        {0, 5, {}},
        {2, 0, {10, 11, 12, 13, 14}},
        {2, -1, {10, 11, 12, 13, 14}},
        {5, 1, {10, 11, 12, 13, 14}},   // past the keys
        {-1, 2, {10, 11, 12, 13, 14}},
    };
    for (const auto& c : cases) {
        m3dSPL_LINEAR1D s = Make1D({{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}});
        s.RemoveKeys(c.first, c.n);
        EXPECT_EQ(Values1D(s), c.left) << c.first << " " << c.n;
        EXPECT_EQ(s.GetDataSize(), int(c.left.size()) * 8);
        if (c.left.empty()) {
            EXPECT_EQ(s.GetData(), nullptr);
        }
    }

    m3dSPL_LINEAR1D one = Make1D({{2, 7}});
    one.RemoveKeys(0, 1);   // a single key stays
    EXPECT_EQ(Values1D(one), (std::vector<float>{7}));
}

TEST(m3dSPL, NormalizeColorKeysScalesValuesOnly)
{
    m3dSPL_COLOR c;
    c.SetKeyCount(2);
    c.SetKey(0, 0.0f, m3dCOLOR{255, 0, 127.5f, 51});
    c.SetKey(1, 5.0f, m3dCOLOR{0, 255, 255, 255});
    c.NormalizeColorKeys();
    float k[5];
    c.GetKey(0, k);
    EXPECT_EQ(k[0], 0.0f);
    EXPECT_NEAR(k[1], 1.0f, 1e-6f);
    EXPECT_NEAR(k[3], 0.5f, 1e-6f);
    EXPECT_NEAR(k[4], 0.2f, 1e-6f);
    c.GetKey(1, k);
    EXPECT_EQ(k[0], 5.0f);
    EXPECT_NEAR(k[2], 1.0f, 1e-6f);
}

TEST(m3dSPL, PackedKeysRefuseEveryChange)
{
    FLAGGED<m3dSPL_LINEAR1D> s;
    s.SetKeyCount(3);
    for (int i = 0; i < 3; ++i)
        s.SetKey(i, float(i) * 10.0f, float(i));
    s.ForceFlags(m3dSPL::FLAG_PACKED);
    m3dSPL_LINEAR1D before(s);

    float raw[2] = {5, 5};
    s.SetKey(1, 7.0f, 99.0f);
    s.SetKeyValue(1, raw);
    s.SetKeyComponents(1, raw);
    s.SetKeyRaw(1, raw);
    s.SetKeyTime(1, 7.0f);
    s.InsertKeys(0, 2);
    s.AppendKeys(2);
    s.RemoveKeys(0, 1);
    s.NormalizeColorKeys();
    EXPECT_EQ(s.GetKeyCount(), 3);
    EXPECT_EQ(s.GetDataSize(), before.GetDataSize());
    EXPECT_EQ(std::vector<float>(s.GetData(), s.GetData() + 6),
              std::vector<float>(before.GetData(), before.GetData() + 6));
    // Packed keys have implicit times.
    EXPECT_EQ(Times(s), (std::vector<float>{0, 1, 2}));
}

// ---------------------------------------------------------------------------
// Segment search

TEST(m3dSPL, FindSegmentWithStoredTimes)
{
    m3dSPL_LINEAR1D s = Make1D({{0, 0}, {1, 0}, {3, 0}});
    struct {
        float x;
        int segment;
    } cases[] = {
        {-1.0f, -1}, {0.0f, -1}, {0.5f, 0}, {1.0f, 1}, {2.999f, 1}, {3.0f, -2}, {4.0f, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.FindSegment(c.x), c.segment) << c.x;

    // A longer run exercises the binary search on every inner key.
    m3dSPL_LINEAR1D many;
    many.SetKeyCount(17);
    for (int i = 0; i < 17; ++i)
        many.SetKey(i, float(i * i), 0.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(many.FindSegment(float(i * i) + 0.5f), i);
        if (i > 0) {
            EXPECT_EQ(many.FindSegment(float(i * i)), i);
        }
    }
}

TEST(m3dSPL, FindSegmentAgreesWithALinearScanForEvenAndUnevenKeys)
{
    // Even keys (found by the guess), keys bunched at one end (the guess
    // steps too far: halving), repeated times, and a time that is no number.
    struct {
        const char* what;
        std::vector<float> times;
    } cases[] = {
        {"even", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"bunched", {0, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f, 100, 1000}},
        {"repeated", {0, 1, 1, 1, 2, 3, 3, 4}},
        {"two keys", {-2, 5}},
    };
    for (const auto& c : cases) {
        m3dSPL_LINEAR1D s;
        const int n = int(c.times.size());
        s.SetKeyCount(n);
        for (int i = 0; i < n; ++i)
            s.SetKey(i, c.times[size_t(i)], float(i));
        const float lo = c.times.front() - 1.0f, hi = c.times.back() + 1.0f;
        for (int q = 0; q <= 4000; ++q) {
            const float x = lo + (hi - lo) * float(q) / 4000.0f;
            int want = x <= c.times.front() ? -1 : (x >= c.times.back() ? -2 : 0);
            if (want == 0)
                while (!(c.times[size_t(want)] <= x && x < c.times[size_t(want) + 1]))
                    ++want;
            ASSERT_EQ(s.FindSegment(x), want) << c.what << " " << x;
        }
        // No number: within the keys' range of segments, as before.
        const int nan = s.FindSegment(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(nan >= 0 && nan <= n - 2) << c.what;
    }
}

TEST(m3dSPL, TimesChangedInPlaceStillGiveTheExactSegment)
{
    // The search's first guess is worked out by the setters; times written
    // through KeyAddress leave it as it was (here far off: the keys move
    // from 0..15 to 100 + i * i). Evaluation must still read the segment a
    // linear scan finds, for the linear and the Hermite kind alike.
    m3dSPL_LINEAR1D line;
    m3dSPL_HERMIT hermite;
    constexpr int kCount = 16;
    line.SetKeyCount(kCount);
    hermite.SetKeyCount(kCount);
    for (int i = 0; i < kCount; ++i) {
        line.SetKey(i, float(i), float(i % 5));
        hermite.SetKey(i, float(i), float(i % 3), 0.5f, -0.25f);
    }
    for (int i = 0; i < kCount; ++i) {
        line.KeyAddress(i)[0] = 100.0f + float(i * i);
        hermite.KeyAddress(i)[0] = 100.0f + float(i * i);
    }
    for (int q = 0; q <= 2000; ++q) {
        const float x = 99.0f + 227.0f * float(q) / 2000.0f;
        int k = 0;
        while (k < kCount - 2 && !(x < line.KeyAddress(k + 1)[0]))
            ++k;
        const float* a = line.KeyAddress(k);
        const float* b = line.KeyAddress(k + 1);
        const float* ha = hermite.KeyAddress(k);
        float want = m3dLerpRange(a[1], b[1], a[0], b[0], x);
        float wantHermite = m3dHermiteSegment(ha, ha + 4, x);
        if (x <= 100.0f) {
            want = line.KeyAddress(0)[1];
            wantHermite = hermite.KeyAddress(0)[1];
        } else if (x >= line.KeyAddress(kCount - 1)[0]) {
            want = line.KeyAddress(kCount - 1)[1];
            wantHermite = hermite.KeyAddress(kCount - 1)[1];
        }
        float got = 7.0f, gotHermite = 7.0f;
        line.Evaluate(x, &got);
        hermite.Evaluate(x, &gotHermite);
        ASSERT_EQ(got, want) << x;
        ASSERT_EQ(gotHermite, wantHermite) << x;
    }
}

TEST(m3dSPL, FindSegmentWithImplicitTimes)
{
    // Four keys without stored times, two time units apart.
    FLAGGED<m3dSPL_LINEAR1D> s;
    s.SetKeyCount(4);
    s.ForceFlags(m3dSPL::FLAG_NO_TIMES | m3dSPL::FLAG_TIME_STEP_2);
    struct {
        float x;
        int segment;
    } cases[] = {
        {-3.0f, -1}, {0.0f, -1}, {1.0f, 0}, {2.0f, 1}, {5.0f, 2}, {5.9999f, 2}, {6.0f, -2}, {100.0f, -2}, {NAN, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.FindSegment(c.x), c.segment) << c.x;
    EXPECT_EQ(Times(s), (std::vector<float>{0, 2, 4, 6}));

    // Without stored times a key is its components alone.
    for (int i = 0; i < 4; ++i) {
        float y = float(10 * i);
        s.SetKeyValue(i, &y);
    }
    EXPECT_EQ(std::vector<float>(s.GetData(), s.GetData() + 4), (std::vector<float>{0, 10, 20, 30}));
    EXPECT_FLOAT_EQ(s.Evaluate(3.0f), 15.0f);
    EXPECT_FLOAT_EQ(s.Evaluate(9.0f), 30.0f);
    EXPECT_TRUE(s.HasUniformTimes());

    // Past 32 keys 1e-6 is below half a step of the last time: the last key
    // is still "at or after" it.
    FLAGGED<m3dSPL_LINEAR1D> many;
    many.SetKeyCount(100);
    many.ForceFlags(m3dSPL::FLAG_NO_TIMES);
    EXPECT_EQ(many.FindSegment(99.0f), -2);
    EXPECT_EQ(many.FindSegment(std::nextafter(99.0f, 0.0f)), 98);
}

TEST(m3dSPL, GetSegmentKeysAtTheEnds)
{
    m3dSPL_LINEAR1D one = Make1D({{2, 7}});
    for (float x : {-5.0f, 2.0f, 9.0f}) {
        float k0[2] = {}, k1[2] = {-1, -1};
        EXPECT_EQ(one.GetSegmentKeys(x, k0, k1), 0);
        EXPECT_EQ(k0[0], 2.0f);
        EXPECT_EQ(k0[1], 7.0f);
        EXPECT_EQ(k1[0], -1.0f);   // untouched
    }

    m3dSPL_LINEAR1D s = Make1D({{0, 1}, {1, 2}, {2, 3}});
    float k0[2], k1[2];
    EXPECT_EQ(s.GetSegmentKeys(1.5f, k0, k1), 1);
    EXPECT_EQ(k0[0], 1.0f);
    EXPECT_EQ(k1[1], 3.0f);
    EXPECT_EQ(s.GetSegmentKeys(2.0f, k0, k1), 0);
    EXPECT_EQ(k0[1], 3.0f);
}

TEST(m3dSPL, KeylessSplinesEvaluateToZeros)
{
    float out[4] = {9, 9, 9, 9};
    m3dSPL_LINEAR1D a;
    EXPECT_EQ(a.Evaluate(1.0f), 0.0f);
    m3dSPL_LINEAR3D b;
    b.Evaluate(1.0f, out);
    b.EvaluateNearest(1.0f, out + 1);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0}));
    m3dSPL_QUAT q;
    std::fill(out, out + 4, 9.0f);
    q.Evaluate(1.0f, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0}));
    m3dSPL_COLOR c;
    std::fill(out, out + 4, 9.0f);
    c.Evaluate(1.0f, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Interpolation helpers

TEST(m3dSPL, LerpRangeAndLerpRangeAvg)
{
    struct {
        float y0, y1, t0, t1, x, lerp, avg;
    } cases[] = {
        {0, 100, 0, 10, 5, 50, 50},     {0, 100, 0, 10, 15, 150, 150},   // no clamping
        {0, 100, 10, 0, 2.5f, 75, 75},                                   // reversed range: same map
        {3, 7, 5, 5, 123, 3, 5},                                         // empty range: lower value / average
        {3, 7, 5, 5.0000005f, 5, 3, 5},                                  // under 1e-6
        {3, 7, 5.0000005f, 5, 5, 7, 5},                                  // the lower time carries the value
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(m3dLerpRange(c.y0, c.y1, c.t0, c.t1, c.x), c.lerp) << c.x;
        EXPECT_FLOAT_EQ(m3dLerpRangeAvg(c.y0, c.y1, c.t0, c.t1, c.x), c.avg) << c.x;
    }
}

// The span test the segment blends use is |span| < 1e-6 for every float:
// either sign, the bound's neighbours, zeros, the smallest and largest
// floats, infinities and no number.
TEST(m3dSPL, SpanBelow1e6IsTheMagnitudeTest)
{
    const float bound = 1e-6f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {0.0f,
                           -0.0f,
                           bound,
                           -bound,
                           std::nextafter(bound, 0.0f),
                           -std::nextafter(bound, 0.0f),
                           std::nextafter(bound, 1.0f),
                           -std::nextafter(bound, 1.0f),
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::min(),
                           1.0f,
                           -3e5f,
                           std::numeric_limits<float>::max(),
                           -inf,
                           inf,
                           nan,
                           -nan};
    for (const float span : cases)
        EXPECT_EQ(m3dSplSpanBelow1e6(span), std::fabs(span) < bound) << span;
}

// ---------------------------------------------------------------------------
// Kinds

TEST(m3dSPL_LINEAR1D, HoldsEndsAndInterpolates)
{
    m3dSPL_LINEAR1D s = Make1D({{0, 0}, {10, 100}});
    struct {
        float x, y;
    } cases[] = {{5, 50}, {-3, 0}, {0, 0}, {10, 100}, {12, 100}, {2.5f, 25}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(s.Evaluate(c.x), c.y) << c.x;
    float v = -1;
    s.Evaluate(7.5f, &v, nullptr);
    EXPECT_FLOAT_EQ(v, 75.0f);
}

TEST(m3dSPL, NearlyEqualKeyTimesDifferBetweenKinds)
{
    // Two keys less than 1e-6 apart bracket x: the 3D kind averages them,
    // the 1D kind takes the lower key.
    float t1 = 1.0f;
    float t2 = std::nextafter(std::nextafter(std::nextafter(std::nextafter(t1, 2.0f), 2.0f), 2.0f), 2.0f);
    float x = std::nextafter(std::nextafter(t1, 2.0f), 2.0f);
    m3dSPL_LINEAR1D a = Make1D({{0, 0}, {t1, 10}, {t2, 20}, {2, 30}});
    ASSERT_EQ(a.FindSegment(x), 1);
    EXPECT_FLOAT_EQ(a.Evaluate(x), 10.0f);

    m3dSPL_LINEAR3D b = Make3D({{0, {0, 0, 0}}, {t1, {10, 0, 2}}, {t2, {20, 4, 2}}, {2, {30, 0, 0}}});
    m3dV v;
    b.Evaluate(x, &v.x);
    EXPECT_FLOAT_EQ(v.x, 15.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 2.0f);
}

// The reader gives the spline's own Evaluate for every spline and time:
// keys read in place (even, uneven, nearly equal times, one Hermite key
// with a corner), splines it hands to their Evaluate (implicit times, one
// key, no keys, another kind), times on keys, between them, outside them
// and no number.
TEST(m3dSPL_READER, EvaluatesAsTheSpline)
{
    std::vector<std::unique_ptr<m3dSPL>> splines;
    const float t1 = 1.0f, t2 = std::nextafter(std::nextafter(t1, 2.0f), 2.0f);
    splines.emplace_back(new m3dSPL_LINEAR1D(Make1D({{0, 0}, {1, 10}, {2, -4}, {3, 6}})));
    splines.emplace_back(new m3dSPL_LINEAR1D(Make1D({{-2, 1}, {-1.5f, 7}, {0.25f, 3}, {9, -8}, {9.5f, 2}})));
    splines.emplace_back(new m3dSPL_LINEAR1D(Make1D({{0, 0}, {t1, 10}, {t2, 20}, {2, 30}})));
    splines.emplace_back(new m3dSPL_LINEAR1D(Make1D({{4, 5}})));
    splines.emplace_back(new m3dSPL_LINEAR1D());
    auto* hermite = new m3dSPL_HERMIT();
    hermite->SetKeyCount(4);
    hermite->SetKey(0, -1.0f, 2.0f, 0.0f, 1.0f);
    hermite->SetKey(1, 0.5f, -1.0f, 3.0f, -2.0f);   // a corner: in and out differ
    hermite->SetKey(2, t2 + 0.5f, 4.0f, 0.5f, 0.5f);
    hermite->SetKey(3, 6.0f, 0.0f, -1.0f, 0.0f);
    splines.emplace_back(hermite);
    auto* implicit = new FLAGGED<m3dSPL_HERMIT>();
    implicit->SetKeyCount(3);
    for (int i = 0; i < 3; ++i)
        implicit->SetKey(i, float(i), float(i * i), 1.0f, -1.0f);
    implicit->ForceFlags(m3dSPL::FLAG_NO_TIMES);
    splines.emplace_back(implicit);
    splines.emplace_back(new m3dSPL_LINEAR3D(Make3D({{0, {0, 0, 0}}, {2, {4, -2, 6}}})));

    std::vector<float> xs = {-100, -2, -1.75f, -1, 0, t1, t2, 0.3f, 0.5f, 1, 1.9f, 2, 2.5f, 3, 4, 5.99f, 6, 9.25f, 100};
    xs.push_back(std::numeric_limits<float>::quiet_NaN());
    for (size_t k = 0; k < splines.size(); ++k) {
        const m3dSPL_READER reader(*splines[k]);
        for (float x : xs) {
            float expected[4] = {7, 7, 7, 7}, got[4] = {7, 7, 7, 7};
            splines[k]->Evaluate(x, expected);
            reader.Evaluate(x, got);
            EXPECT_EQ(std::memcmp(expected, got, sizeof got), 0) << "spline " << k << " at " << x;
        }
    }
}

// Keys read in place (stored times) and the same keys read as copies
// (implicit times, key i at i) of the kind T give the same values.
template <class T>
void ExpectKeysInPlaceAndCopiedAlike()
{
    T inPlace;
    FLAGGED<T> copied;
    inPlace.SetKeyCount(5);
    copied.SetKeyCount(5);
    const int n = inPlace.GetComponentCount();
    // Times stop being stored: each key is then its components alone.
    copied.ForceFlags(m3dSPL::FLAG_NO_TIMES);
    for (int i = 0; i < 5; ++i) {
        float key[5] = {float(i)};
        for (int j = 0; j < n; ++j)
            key[j + 1] = float((i * 7 + j * 3) % 5) - 1.5f * float(j);
        inPlace.SetKeyRaw(i, key);
        std::memcpy(copied.KeyAddress(i), key + 1, sizeof(float) * size_t(n));
    }
    const m3dSPL& base = copied;
    for (float x : {-3.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.75f, 2.0f, 2.5f, 3.999f, 4.0f, 9.0f}) {
        float a[4] = {7, 7, 7, 7}, b[4] = {7, 7, 7, 7};
        inPlace.Evaluate(x, a);
        base.Evaluate(x, b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "kind " << inPlace.GetKind() << " at " << x;
    }
}

// For each kind that reads keys in place, through the class and the base.
TEST(m3dSPL, KeysInPlaceAndCopiedKeysEvaluateAlike)
{
    ExpectKeysInPlaceAndCopiedAlike<m3dSPL_LINEAR1D>();
    ExpectKeysInPlaceAndCopiedAlike<m3dSPL_LINEAR2D>();
    ExpectKeysInPlaceAndCopiedAlike<m3dSPL_LINEAR3D>();
    ExpectKeysInPlaceAndCopiedAlike<m3dSPL_HERMIT>();
    ExpectKeysInPlaceAndCopiedAlike<m3dSPL_COLOR>();
    m3dSPL_HERMIT h;
    h.SetKeyCount(3);
    h.SetKey(0, 0.0f, 1.0f, 0.0f, 2.0f);
    h.SetKey(1, 2.0f, -1.0f, 0.5f, 0.5f);
    h.SetKey(2, 3.0f, 4.0f, 1.0f, 0.0f);
    const m3dSPL& base = h;
    for (float x : {-1.0f, 0.5f, 2.0f, 2.75f, 5.0f}) {
        float v = 7;
        base.Evaluate(x, &v);
        EXPECT_EQ(v, h.Evaluate(x)) << x;
    }
}

TEST(m3dSPL_LINEAR3D, EvaluateAndNearestKey)
{
    m3dSPL_LINEAR3D s = Make3D({{0, {0, 0, 0}}, {2, {2, 4, 6}}, {4, {0, 0, 0}}});
    m3dV v;
    s.Evaluate(1.0f, &v.x);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    s.Evaluate(9.0f, &v.x);
    EXPECT_EQ(v.y, 0.0f);

    struct {
        float x, y;
    } nearest[] = {
        {-1.0f, 0}, {0.9f, 0}, {1.0f, 4}, {1.1f, 4}, {2.0f, 4}, {2.9f, 4}, {3.0f, 0}, {5.0f, 0},
    };
    for (const auto& c : nearest) {
        s.EvaluateNearest(c.x, &v.x);
        EXPECT_EQ(v.y, c.y) << c.x;
    }

    float a[3] = {0, 10, -2}, b[3] = {4, 20, 2}, out[3];
    s.Blend(a, b, 0.25f, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 12.5f, -1}));
}

TEST(m3dSPL_LINEAR3D, ClosestPointOnThePolyline)
{
    m3dSPL_LINEAR3D s = Make3D({{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {10, 10, 0}}});
    struct {
        m3dV p;
        float dist;
        int segment;
        float param;
        m3dV closest;
    } cases[] = {
        {{5, 3, 0}, 3, 0, 0.5f, {5, 0, 0}},
        {{12, 5, 0}, 2, 1, 0.5f, {10, 5, 0}},
        {{-3, 4, 0}, 5, 0, 0.0f, {0, 0, 0}},
        {{10, 14, 0}, 4, 1, 1.0f, {10, 10, 0}},
    };
    for (const auto& c : cases) {
        int seg = -9;
        float t = -9;
        m3dV q = {-9, -9, -9};
        EXPECT_FLOAT_EQ(s.ClosestPoint(c.p, &seg, &t, &q), c.dist);
        EXPECT_EQ(seg, c.segment);
        EXPECT_FLOAT_EQ(t, c.param);
        EXPECT_FLOAT_EQ(q.x, c.closest.x);
        EXPECT_FLOAT_EQ(q.y, c.closest.y);
        EXPECT_FLOAT_EQ(s.ClosestPoint(c.p, nullptr, nullptr, nullptr), c.dist);
    }

    // Nothing within reach: segment -1, the other outputs untouched.
    for (const m3dSPL_LINEAR3D& far : {Make3D({{0, {1, 2, 3}}}), Make3D({})}) {
        int seg = 5;
        float t = -9;
        m3dV q = {-9, -9, -9};
        EXPECT_EQ(far.ClosestPoint({0, 0, 0}, &seg, &t, &q), 2000000.0f);
        EXPECT_EQ(seg, -1);
        EXPECT_EQ(t, -9.0f);
        EXPECT_EQ(q.x, -9.0f);
    }
    int seg = 5;
    EXPECT_EQ(s.ClosestPoint({5e6f, 0, 0}, &seg, nullptr, nullptr), 2000000.0f);
    EXPECT_EQ(seg, -1);
}

TEST(m3dSPL_LINEAR3D, ClosestPointVisitsEverySegment)
{
    // A zigzag with the nearest segment at a different index for each probe.
    const int n = 41;
    m3dSPL_LINEAR3D s;
    s.SetKeyCount(n);
    for (int i = 0; i < n; ++i)
        s.SetKey(i, float(i), m3dV{float(i) * 3.0f, (i & 1) ? 2.0f : -2.0f, float(i % 3)});
    for (int probe = 0; probe < 40; ++probe) {
        m3dV p = {float(probe) * 3.1f + 0.7f, float(probe % 5) - 2.0f, 4.0f};
        float bestD = 1e30f;
        int bestSeg = -1;
        for (int c = 0; c + 1 < n; ++c) {
            m3dV a, b;
            s.GetKeyValue(c, &a.x);
            s.GetKeyValue(c + 1, &b.x);
            float d = m3dSegDistance(p, a, b);
            if (d < bestD) {
                bestD = d;
                bestSeg = c;
            }
        }
        int seg = -1;
        EXPECT_FLOAT_EQ(s.ClosestPoint(p, &seg, nullptr, nullptr), bestD) << probe;
        // Segments meeting at their nearest key tie; any of them may answer.
        ASSERT_GE(seg, 0);
        m3dV a, b;
        s.GetKeyValue(seg, &a.x);
        s.GetKeyValue(seg + 1, &b.x);
        EXPECT_FLOAT_EQ(m3dSegDistance(p, a, b), bestD) << probe;
        EXPECT_LE(std::abs(seg - bestSeg), 1) << probe;
    }
}

TEST(m3dSPL_LINEAR3D, ClosestPointWithASegmentCountThatIsAMultipleOfTheStep)
{
    // 1299709 segments: stepping by the scatter prime would revisit segment
    // 0 only; every segment must still be looked at.
    const int n = 1299709 + 1;
    m3dSPL_LINEAR3D s;
    s.SetKeyCount(n);
    for (int i = 0; i < n; ++i)
        s.SetKey(i, float(i), m3dV{float(i), 0.0f, 0.0f});
    int seg = -1;
    float t = -1;
    EXPECT_FLOAT_EQ(s.ClosestPoint({1000000.5f, 1.0f, 0.0f}, &seg, &t, nullptr), 1.0f);
    EXPECT_EQ(seg, 1000000);
    EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(m3dSPL, KindsWithoutAPolylineAnswerZero)
{
    m3dSPL_LINEAR1D s = Make1D({{0, 1}, {1, 2}});
    int seg = 7;
    EXPECT_EQ(s.ClosestPoint({5, 5, 5}, &seg, nullptr, nullptr), 0.0f);
    EXPECT_EQ(seg, 7);
}

TEST(m3dSPL_QUAT, SlerpsBetweenKeys)
{
    m3dSPL_QUAT s;
    s.SetKeyCount(3);
    s.SetKey(0, 0.0f, RotZ(0));
    s.SetKey(1, 2.0f, RotZ(90));
    m3dQUAT negated = RotZ(90);
    negated = {-negated.w, -negated.x, -negated.y, -negated.z};
    s.SetKey(2, 4.0f, negated);   // the same rotation, other sign

    m3dQUAT q;
    s.Evaluate(1.0f, &q.w);
    ExpectQuatNear(q, RotZ(45));
    s.Evaluate(-1.0f, &q.w);
    ExpectQuatNear(q, RotZ(0));
    s.Evaluate(0.5f, &q.w);
    ExpectQuatNear(q, RotZ(22.5f));
    // Between a key and its negation the shorter arc stays put.
    s.Evaluate(3.0f, &q.w);
    ExpectQuatNear(q, RotZ(90));
    s.Evaluate(10.0f, &q.w);
    ExpectQuatNear(q, negated);

    // The nearest key: the later one on the midpoint.
    s.EvaluateNearest(1.0f, &q.w);
    ExpectQuatNear(q, RotZ(90), 0);
    s.EvaluateNearest(0.99f, &q.w);
    ExpectQuatNear(q, RotZ(0), 0);

    m3dQUAT a = RotZ(0), b = RotZ(60);
    s.Blend(&a.w, &b.w, 0.5f, &q.w);
    ExpectQuatNear(q, RotZ(30));
}

TEST(m3dQUAT, Slerp)
{
    const m3dQUAT id = {1, 0, 0, 0}, minusId = {-1, 0, 0, 0};
    for (float t : {0.0f, 0.3f, 1.0f}) {
        m3dQUAT q;
        m3dQUAT::Slerp(id, minusId, t, q);
        ExpectQuatNear(q, id, 1e-6f);
    }

    struct {
        m3dQUAT a, b;
        float t;
        m3dQUAT expect;
    } cases[] = {
        {RotZ(0), RotZ(90), 0.5f, RotZ(45)},    {RotZ(0), RotZ(90), 0.0f, RotZ(0)},
        {RotZ(0), RotZ(90), 1.0f, RotZ(90)},    {RotZ(-170), RotZ(170), 0.5f, RotZ(180)},   // across the sign change
        {RotZ(10), RotZ(130), 0.25f, RotZ(40)},
    };
    for (const auto& c : cases) {
        m3dQUAT q;
        m3dQUAT::Slerp(c.a, c.b, c.t, q);
        // A rotation and its negation are the same turn.
        float sign = (q.w * c.expect.w + q.z * c.expect.z) < 0 ? -1.0f : 1.0f;
        ExpectQuatNear({q.w * sign, q.x * sign, q.y * sign, q.z * sign}, c.expect);
    }

    // Closer than the threshold: a plain linear blend (not renormalised).
    m3dQUAT a = {1, 0, 0, 0}, b = {1, 0, 0, 1e-4f}, q;
    m3dQUAT::Slerp(a, b, 0.25f, q);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    EXPECT_FLOAT_EQ(q.z, 0.25e-4f);

    // The output may be an input.
    m3dQUAT x = RotZ(0);
    m3dQUAT::Slerp(x, RotZ(90), 0.5f, x);
    ExpectQuatNear(x, RotZ(45));
}

TEST(m3dSPL_COLOR, InterpolatesEveryChannel)
{
    m3dSPL_COLOR s;
    s.SetKeyCount(2);
    s.SetKey(0, 1.0f, m3dCOLOR{0, 255, 100, 0});
    s.SetKey(1, 3.0f, m3dCOLOR{255, 0, 100, 50});
    m3dCOLOR c;
    s.Evaluate(2.0f, &c.r);
    EXPECT_FLOAT_EQ(c.r, 127.5f);
    EXPECT_FLOAT_EQ(c.g, 127.5f);
    EXPECT_FLOAT_EQ(c.b, 100.0f);
    EXPECT_FLOAT_EQ(c.a, 25.0f);
    s.Evaluate(0.0f, &c.r);
    EXPECT_EQ(c.g, 255.0f);
    s.Evaluate(4.0f, &c.r);
    EXPECT_EQ(c.a, 50.0f);
}

// ---------------------------------------------------------------------------
// Text curves

TEST(m3dSplineFromText, ReadsPointsInTextOrder)
{
    struct {
        const char* text;
        std::vector<float> times, values;
    } cases[] = {
        {"0;0|4;50|5;100", {0, 4, 5}, {0, 50, 100}},
        {"7;3", {7, 8}, {3, 3}},          // one point: made constant
        {"|1;2||3;4|", {1, 3}, {2, 4}},   // empty pieces skipped
        {";5|2;8", {2, 3}, {8, 8}},       // no x: piece skipped
        {"a;b", {0, 1}, {0, 0}},          // no numbers read as 0
        {"junk|1;2|x", {1, 2}, {2, 2}},   // pieces without ';' skipped
        {"  -1.5e1 ;+2.5x", {-15, -14}, {2.5f, 2.5f}},
        {"5.;.5", {5, 6}, {0.5f, 0.5f}},
        {"1;2;3", {1, 2}, {2, 2}},     // trailing text ignored
        {"0x10;1e", {0, 1}, {1, 1}},   // decimal only
        {"inf;nan", {0, 1}, {0, 0}},
        {"1e-999;-2E+1", {0, 1}, {-20, -20}},   // underflow to 0
        {"3;0.5|1;4", {3, 1}, {0.5f, 4}},       // not sorted
    };
    for (const auto& c : cases) {
        m3dSPL_LINEAR1D s;
        ASSERT_TRUE(m3dSplineFromText(c.text, s)) << c.text;
        EXPECT_EQ(Times(s), c.times) << c.text;
        EXPECT_EQ(Values1D(s), c.values) << c.text;
        EXPECT_EQ(s.GetFlags(), 0);
    }

    m3dSPL_LINEAR1D big;
    ASSERT_TRUE(m3dSplineFromText("1e999;1|-1e999;2", big));
    EXPECT_EQ(Times(big), (std::vector<float>{HUGE_VALF, -HUGE_VALF}));
}

TEST(m3dSplineFromText, EvaluatesAsAClampedCurve)
{
    m3dSPL_LINEAR1D s;
    ASSERT_TRUE(m3dSplineFromText("0;0|4;50|5;100", s));
    EXPECT_FLOAT_EQ(s.Evaluate(2.0f), 25.0f);
    EXPECT_FLOAT_EQ(s.Evaluate(7.0f), 100.0f);
    EXPECT_FLOAT_EQ(s.Evaluate(-1.0f), 0.0f);

    ASSERT_TRUE(m3dSplineFromText("7;3", s));
    for (float x : {-10.0f, 7.0f, 7.5f, 100.0f})
        EXPECT_FLOAT_EQ(s.Evaluate(x), 3.0f);
}

TEST(m3dSplineFromText, NoPointLeavesTheSplineAlone)
{
    for (const char* text : {"", "|", "||", "abc", ";5", ";", "1 2|3", static_cast<const char*>(nullptr)}) {
        m3dSPL_LINEAR1D s = Make1D({{1, 2}, {3, 4}});
        EXPECT_FALSE(m3dSplineFromText(text, s)) << (text ? text : "null");
        EXPECT_EQ(Times(s), (std::vector<float>{1, 3}));
        EXPECT_EQ(Values1D(s), (std::vector<float>{2, 4}));
    }
}

// Keys handed over whole: owned ones become the spline's buffer (freed with
// it), borrowed ones are read and written where they lie until a change of
// size copies them into a buffer of the spline's own.
TEST(m3dSPL, TakesKeysOwnedOrBorrowed)
{
    float* heap = static_cast<float*>(dsMalloc(4 * sizeof(float)));
    const float keys[4] = {0.0f, 1.0f, 2.0f, 5.0f};
    std::memcpy(heap, keys, sizeof keys);
    m3dSPL_LINEAR1D owned;
    owned.SetKeyCount(1);
    owned.TakeKeys(2, heap, false);
    EXPECT_EQ(owned.GetData(), heap);
    EXPECT_EQ(owned.Evaluate(1.0f), 3.0f);

    float storage[6] = {0.0f, 1.0f, 2.0f, 5.0f, -1.0f, -1.0f};
    {
        m3dSPL_LINEAR1D borrowed;
        borrowed.TakeKeys(2, storage, true);
        EXPECT_EQ(borrowed.GetKeyCount(), 2);
        EXPECT_EQ(borrowed.GetFlags(), 0);
        EXPECT_EQ(borrowed.Evaluate(1.0f), 3.0f);
        borrowed.SetKey(1, 2.0f, 9.0f);   // in place
        EXPECT_EQ(storage[3], 9.0f);
        m3dSPL_LINEAR1D other;
        other.Swap(borrowed);   // the other one borrows them now
        EXPECT_EQ(other.GetData(), storage);
        other.AppendKeys(1);   // grows into a buffer of its own, the keys kept
        EXPECT_NE(other.GetData(), storage);
        other.SetKey(2, 4.0f, 0.0f);
        EXPECT_EQ(other.Evaluate(1.0f), 5.0f);
        EXPECT_EQ(other.Evaluate(3.0f), 4.5f);
        EXPECT_EQ(storage[4], -1.0f);
    }
    EXPECT_EQ(storage[3], 9.0f);   // neither spline freed or wrote the storage
}

// A spline made in a caller's storage: delete runs its destructor (freeing
// keys it owns) and leaves the storage; its clone is an ordinary heap spline.
TEST(M3dSpline, ASplineMadeInPlaceIsDeletedWithoutFreeingItsStorage)
{
    alignas(void*) unsigned char room[m3dSPL_OBJECT_BYTES];
    for (int kind = 0; kind <= 8; ++kind) {
        m3dSPL* spline = m3dSplCreate(kind, 3, room);
        ASSERT_NE(spline, nullptr) << kind;
        EXPECT_EQ(static_cast<void*>(spline), static_cast<void*>(room)) << kind;
        EXPECT_TRUE(spline->IsInPlace()) << kind;
        m3dSPL* clone = spline->Clone();
        EXPECT_FALSE(clone->IsInPlace()) << kind;
        EXPECT_EQ(clone->GetKeyCount(), 3) << kind;
        delete clone;
        delete spline;
    }
    EXPECT_EQ(m3dSplCreate(9, 0, room), nullptr);
}

// A spline in a caller's storage that borrows its keys is deleted without
// a trace, by delete or m3dSPL::Delete: the storage and the keys stay as
// they were and nothing goes back to the heap; once a change has given it
// keys of its own, either frees them.
TEST(M3dSpline, AnInPlaceSplineFreesOnlyKeysItOwns)
{
    alignas(void*) unsigned char room[m3dSPL_OBJECT_BYTES];
    float keys[8] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    for (bool grow : {false, true}) {
        for (bool owner : {false, true}) {
            SCOPED_TRACE(testing::Message() << "grow " << grow << ", m3dSPL::Delete " << owner);
            const int64_t before = dsHeapGetBytesInUse();
            m3dSPL* spline = m3dSplCreate(2, 0, room);
            ASSERT_NE(spline, nullptr);
            spline->TakeKeys(2, keys, true);
            if (grow)
                spline->AppendKeys(1);
            EXPECT_EQ(spline->GetData() == keys, !grow);
            EXPECT_EQ(dsHeapGetBytesInUse() > before, grow);
            if (owner)
                m3dSPL::Delete(spline);
            else
                delete spline;
            EXPECT_EQ(dsHeapGetBytesInUse(), before);
            EXPECT_EQ(keys[7], 7.0f);
        }
    }
    m3dSPL::Delete(nullptr);
    const int64_t before = dsHeapGetBytesInUse();
    m3dSPL::Delete(m3dSplCreate(7, 4));   // a heap spline and its keys
    EXPECT_EQ(dsHeapGetBytesInUse(), before);
}
