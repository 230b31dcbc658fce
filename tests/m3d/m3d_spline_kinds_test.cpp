#include "engine/m3d/m3d_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using SPLINE_PTR = std::unique_ptr<m3dSPL>;

SPLINE_PTR Create(int kind, int n) { return SPLINE_PTR(m3dSplCreate(kind, n)); }

// The dynamic type of a spline (a reference, so typeid evaluates no call).
const std::type_info& TypeOf(const m3dSPL& spline) { return typeid(spline); }

// A spline whose kind number no factory knows, as a damaged record would give.
struct ODD_KIND : m3dSPL {
    ODD_KIND() : m3dSPL(12, 8, 4) {}

protected:
    void EvaluateKind(float, float* out, float*) const override { out[0] = 0.0f; }
};

// Gives tests the flag states that only packing and file records produce.
template <class T>
struct KIND_FLAGGED : T {
    void ForceFlags(uint8_t f) { this->flags = f; }
};

std::vector<float> Key(const m3dSPL& s, int i)
{
    std::vector<float> k(size_t(s.GetComponentCount()) + 1);
    s.GetKey(i, k.data());
    return k;
}

std::vector<float> Eval(const m3dSPL& s, float x, std::vector<float>* derivative = nullptr)
{
    std::vector<float> v(size_t(s.GetValueCount()), -99.0f);
    if (derivative)
        derivative->assign(v.size(), -99.0f);
    s.Evaluate(x, v.data(), derivative ? derivative->data() : nullptr);
    return v;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float eps, const char* what = "")
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t j = 0; j < got.size(); ++j)
        EXPECT_NEAR(got[j], want[j], eps) << what << " [" << j << "]";
}

// The Bezier point and derivative by repeated interpolation (de Casteljau),
// in double precision: an independent check of the polynomial form.
void DeCasteljau(double s, int n, const float* p0, const float* p1, const float* p2, const float* p3,
                 std::vector<float>& point, std::vector<float>& derivative)
{
    point.resize(size_t(n));
    derivative.resize(size_t(n));
    for (int j = 0; j < n; ++j) {
        double a = p0[j] + (p1[j] - p0[j]) * s, b = p1[j] + (p2[j] - p1[j]) * s, c = p2[j] + (p3[j] - p2[j]) * s;
        double d = a + (b - a) * s, e = b + (c - b) * s;
        point[size_t(j)] = float(d + (e - d) * s);
        derivative[size_t(j)] = float(3.0 * (e - d));
    }
}

m3dSPL_BEZIER2D MakeBezier2D(std::initializer_list<std::vector<m3dV2>> keys)
{
    m3dSPL_BEZIER2D s;
    s.SetKeyCount(int(keys.size()));
    int i = 0;
    for (const auto& k : keys) {
        s.SetKey(i, 10.0f * float(i + 1), k[0], k[1], k[2]);   // times are ignored
        ++i;
    }
    return s;
}

}   // namespace

// ---------------------------------------------------------------------------
// Factory and copies

TEST(m3dSplCreate, MakesEachKindWithItsLayout)
{
    struct {
        int kind, components, values;
        const std::type_info& type;
    } cases[] = {
        {0, 1, 1, typeid(m3dSPL_LINEAR1D)}, {1, 2, 2, typeid(m3dSPL_LINEAR2D)}, {2, 3, 3, typeid(m3dSPL_LINEAR3D)},
        {3, 3, 1, typeid(m3dSPL_HERMIT)},   {4, 6, 2, typeid(m3dSPL_BEZIER2D)}, {5, 9, 3, typeid(m3dSPL_BEZIER3D)},
        {6, 1, 1, typeid(m3dSPL_LAGRANGE)}, {7, 4, 4, typeid(m3dSPL_QUAT)},     {8, 4, 4, typeid(m3dSPL_COLOR)},
    };
    for (const auto& c : cases) {
        SPLINE_PTR s = Create(c.kind, 3);
        ASSERT_NE(s, nullptr) << c.kind;
        EXPECT_TRUE(TypeOf(*s) == c.type) << c.kind;
        EXPECT_EQ(s->GetKind(), c.kind);
        EXPECT_EQ(s->GetComponentCount(), c.components) << c.kind;
        EXPECT_EQ(s->GetValueCount(), c.values) << c.kind;
        EXPECT_EQ(s->GetKeyCount(), 3);
        EXPECT_EQ(s->GetDataSize(), 3 * (c.components + 1) * 4) << c.kind;
        EXPECT_EQ(s->GetFlags(), 0);
        s->SetKeyTime(2, 1.5f);   // a new spline's keys are not set: give the one read a time
        EXPECT_EQ(s->GetData()[2 * (c.components + 1)], 1.5f);   // times are stored

        SPLINE_PTR none = Create(c.kind, -4);
        EXPECT_EQ(none->GetKeyCount(), 0);
        EXPECT_EQ(none->GetData(), nullptr);
    }
    for (int kind : {-1, 9, 255, 256 + 2})
        EXPECT_EQ(m3dSplCreate(kind, 1), nullptr) << kind;
}

TEST(m3dSplCreate, RefusesACountBeyondTheDataSize)
{
    // The data size is a signed 32-bit byte count; a key count from a damaged
    // file must not wrap it.
    EXPECT_EQ(m3dSplCreate(0, INT32_MAX / 8 + 1), nullptr);
    EXPECT_EQ(m3dSplCreate(5, INT32_MAX / 40 + 1), nullptr);
    EXPECT_EQ(m3dSplCreate(5, INT32_MAX), nullptr);
    SPLINE_PTR fits = Create(5, 1000);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->GetDataSize(), 40000);
}

TEST(m3dSPL, CloneCopiesKindFlagsAndKeys)
{
    m3dSPL_HERMIT h;
    h.SetKeyCount(2);
    h.SetKey(0, 0.0f, 0.0f, 0.0f, 0.0f);
    h.SetKey(1, 1.0f, 1.0f, 0.0f, 0.0f);
    SPLINE_PTR c(h.Clone());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(TypeOf(*c) == typeid(m3dSPL_HERMIT));
    EXPECT_NE(c->GetData(), h.GetData());
    EXPECT_EQ(Key(*c, 1), Key(h, 1));
    h.SetKey(1, 1.0f, 9.0f, 0.0f, 0.0f);   // the clone owns its keys
    ExpectNear(Eval(*c, 0.5f), {0.5f}, 1e-6f);

    KIND_FLAGGED<m3dSPL_LINEAR2D> flagged;
    flagged.SetKeyCount(2);
    flagged.ForceFlags(m3dSPL::FLAG_NO_TIMES);
    SPLINE_PTR fc(flagged.Clone());
    EXPECT_EQ(fc->GetFlags(), m3dSPL::FLAG_NO_TIMES);
    EXPECT_EQ(fc->GetDataSize(), flagged.GetDataSize());

    m3dSPL_BEZIER3D empty;
    SPLINE_PTR ec(empty.Clone());
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->GetKind(), 5);
    EXPECT_EQ(ec->GetData(), nullptr);

    ODD_KIND odd;
    EXPECT_EQ(odd.Clone(), nullptr);
}

TEST(m3dSPL, TypedSettersOfTheNewKinds)
{
    m3dSPL_LINEAR2D l;
    l.SetKeyCount(2);
    l.SetKey(0, 1.0f, 2.0f, 3.0f);
    l.SetKey(1, 4.0f, m3dV2{5.0f, 6.0f});
    EXPECT_EQ(Key(l, 0), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Key(l, 1), (std::vector<float>{4, 5, 6}));

    m3dSPL_HERMIT h;
    h.SetKeyCount(1);
    h.SetKey(0, 2.0f, 7.0f, -1.0f, 3.0f);
    EXPECT_EQ(Key(h, 0), (std::vector<float>{2, 7, -1, 3}));

    m3dSPL_BEZIER2D b2;
    b2.SetKeyCount(1);
    b2.SetKey(0, 1.0f, m3dV2{1, 2}, m3dV2{3, 4}, m3dV2{5, 6});
    EXPECT_EQ(Key(b2, 0), (std::vector<float>{1, 1, 2, 3, 4, 5, 6}));

    m3dSPL_BEZIER3D b3;
    b3.SetKeyCount(1);
    b3.SetKey(0, 1.0f, m3dV{1, 2, 3}, m3dV{4, 5, 6}, m3dV{7, 8, 9});
    EXPECT_EQ(Key(b3, 0), (std::vector<float>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The narrower forms fill the point and leave the handles.
    b3.SetKey(0, 2.0f, m3dV{-1, -2, -3});
    EXPECT_EQ(Key(b3, 0), (std::vector<float>{2, -1, -2, -3, 4, 5, 6, 7, 8, 9}));

    // A wider form on a narrower key writes only what fits.
    m3dSPL_LINEAR1D one;
    one.SetKeyCount(1);
    one.SetKey(0, 3.0f, m3dV{4, 5, 6}, m3dV{7, 8, 9}, m3dV{1, 1, 1});
    EXPECT_EQ(Key(one, 0), (std::vector<float>{3, 4}));
    EXPECT_EQ(one.GetDataSize(), 8);
}

// ---------------------------------------------------------------------------
// Behaviour every kind shares

TEST(m3dSPL, EveryKindPassesThroughItsKeysAndHoldsItsEnds)
{
    for (int kind = 0; kind <= 8; ++kind) {
        SPLINE_PTR s = Create(kind, 3);
        int nc = s->GetComponentCount(), nv = s->GetValueCount();
        std::vector<std::vector<float>> values;
        for (int i = 0; i < 3; ++i) {
            std::vector<float> key(size_t(nc) + 1);
            key[0] = float(i);   // times 0, 1, 2 (the 2D Bezier kind's indices too)
            for (int j = 0; j < nc; ++j)
                key[size_t(j) + 1] = float((i + 1) * 10 + j) * (j % 2 ? -1.0f : 1.0f);
            if (kind == 7) {   // a unit quaternion
                float len = std::sqrt(key[1] * key[1] + key[2] * key[2] + key[3] * key[3] + key[4] * key[4]);
                for (int j = 1; j <= 4; ++j)
                    key[size_t(j)] /= len;
            }
            s->SetKeyRaw(i, key.data());
            values.emplace_back(key.begin() + 1, key.begin() + 1 + nv);
        }
        struct {
            float x;
            int key;
        } probes[] = {{-5.0f, 0}, {0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {7.0f, 2}};
        for (const auto& p : probes)
            ExpectNear(Eval(*s, p.x), values[size_t(p.key)], 1e-4f * 40, ("kind " + std::to_string(kind)).c_str());
    }
}

TEST(m3dSPL, OneKeyHoldsItsValueAndNoKeysGiveZeros)
{
    for (int kind = 0; kind <= 8; ++kind) {
        SPLINE_PTR s = Create(kind, 1);
        std::vector<float> key(size_t(s->GetComponentCount()) + 1);
        for (size_t j = 0; j < key.size(); ++j)
            key[j] = float(j) + 0.5f;
        s->SetKeyRaw(0, key.data());
        std::vector<float> value(key.begin() + 1, key.begin() + 1 + s->GetValueCount());
        for (float x : {-3.0f, 0.5f, 1.0f, 40.0f})
            EXPECT_EQ(Eval(*s, x), value) << "kind " << kind << " at " << x;

        SPLINE_PTR empty = Create(kind, 0);
        std::vector<float> zeros(size_t(s->GetValueCount()), 0.0f);
        for (float x : {-1.0f, 0.0f, 2.5f})
            EXPECT_EQ(Eval(*empty, x), zeros) << "kind " << kind << " at " << x;
    }
}

// ---------------------------------------------------------------------------
// Kinds

TEST(m3dSPL_LINEAR2D, InterpolatesBothFloatsAndAveragesCloseKeys)
{
    m3dSPL_LINEAR2D s;
    s.SetKeyCount(4);
    s.SetKey(0, 0.0f, 0.0f, 10.0f);
    s.SetKey(1, 2.0f, 4.0f, 0.0f);
    float t = std::nextafter(std::nextafter(2.0f, 3.0f), 3.0f);
    s.SetKey(2, t, 8.0f, 6.0f);   // under 1e-6 after key 1
    s.SetKey(3, 4.0f, 0.0f, 0.0f);
    ExpectNear(Eval(s, 1.0f), {2.0f, 5.0f}, 1e-6f);
    ExpectNear(Eval(s, -1.0f), {0.0f, 10.0f}, 0.0f);
    ExpectNear(Eval(s, 9.0f), {0.0f, 0.0f}, 0.0f);
    ASSERT_EQ(s.FindSegment(std::nextafter(2.0f, 3.0f)), 1);
    ExpectNear(Eval(s, std::nextafter(2.0f, 3.0f)), {6.0f, 3.0f}, 1e-6f);
}

TEST(m3dSPL_HERMIT, SmoothStepBetweenFlatKeys)
{
    m3dSPL_HERMIT s;
    s.SetKeyCount(2);
    s.SetKey(0, 0.0f, 0.0f, 0.0f, 0.0f);
    s.SetKey(1, 1.0f, 1.0f, 0.0f, 0.0f);
    for (float x : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f})
        EXPECT_NEAR(s.Evaluate(x), 3 * x * x - 2 * x * x * x, 1e-6f) << x;
    EXPECT_FLOAT_EQ(s.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(s.Evaluate(-2.0f), 0.0f);
    EXPECT_EQ(s.Evaluate(3.0f), 1.0f);
}

TEST(m3dSPL_HERMIT, TangentsScaleWithTheSegmentAndMayBreakAtAKey)
{
    // Tangents matching the lines' slopes reproduce the lines exactly: a rise
    // of 1 per unit into the middle key, a fall of 2 per unit out of it. The
    // segments are 2 and 0.5 time units long, so the tangents must be scaled
    // by the segment length, and each segment must use its first key's
    // outgoing and its second key's incoming tangent.
    m3dSPL_HERMIT s;
    s.SetKeyCount(3);
    s.SetKey(0, 0.0f, 0.0f, 5.0f, 1.0f);
    s.SetKey(1, 2.0f, 2.0f, 1.0f, -2.0f);
    s.SetKey(2, 2.5f, 1.0f, -2.0f, 5.0f);
    struct {
        float x, y;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.9f, 1.9f}, {2.0f, 2.0f}, {2.25f, 1.5f}, {2.4f, 1.2f}};
    for (const auto& c : cases)
        EXPECT_NEAR(s.Evaluate(c.x), c.y, 1e-5f) << c.x;

    // Bracketing keys closer than 1e-6: their average.
    m3dSPL_HERMIT close;
    close.SetKeyCount(3);
    float t = std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f);
    close.SetKey(0, 0.0f, 0.0f, 0.0f, 0.0f);
    close.SetKey(1, 1.0f, 2.0f, 100.0f, 100.0f);
    close.SetKey(2, t, 4.0f, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(close.Evaluate(std::nextafter(1.0f, 2.0f)), 3.0f);
}

TEST(m3dSPL_LAGRANGE, PolynomialThroughAllKeys)
{
    m3dSPL_LAGRANGE s;
    s.SetKeyCount(3);
    s.SetKey(0, 0.0f, 0.0f);
    s.SetKey(1, 1.0f, 1.0f);
    s.SetKey(2, 2.0f, 4.0f);
    struct {
        float x, y;
    } cases[] = {{1.5f, 2.25f}, {0.5f, 0.25f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 4.0f}, {3.0f, 4.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(s.Evaluate(c.x), c.y) << c.x;

    // Four keys at 0..3 as a cubic interpolator: values of x^3 are matched
    // between any two keys, which straight segments would not do.
    m3dSPL_LAGRANGE cubic;
    cubic.SetKeyCount(4);
    for (int i = 0; i < 4; ++i)
        cubic.SetKeyTime(i, float(i));
    for (int i = 0; i < 4; ++i) {
        float y = float(i * i * i);
        cubic.SetKeyValue(i, &y);
    }
    for (float x : {0.5f, 1.25f, 2.5f, 2.99f})
        EXPECT_NEAR(cubic.Evaluate(x), x * x * x, 1e-4f) << x;
}

TEST(m3dSPL_LAGRANGE, KeysSharingATimeCountOnce)
{
    // A repeated time would divide by zero; the repeat is left out and the
    // curve is the parabola through the remaining keys.
    m3dSPL_LAGRANGE s;
    s.SetKeyCount(5);
    s.SetKey(0, 0.0f, 0.0f);
    s.SetKey(1, 1.0f, 1.0f);
    s.SetKey(2, 1.0f, 50.0f);
    s.SetKey(3, std::nextafter(1.0f, 2.0f), -50.0f);
    s.SetKey(4, 2.0f, 4.0f);
    for (float x : {0.5f, 1.5f, 1.75f}) {
        float y = s.Evaluate(x);
        EXPECT_TRUE(std::isfinite(y)) << x;
        EXPECT_NEAR(y, x * x, 1e-5f) << x;
    }
}

TEST(m3dBezierCubic, MatchesRepeatedInterpolation)
{
    const float p0[3] = {0, 0, 1}, p1[3] = {1, 3, -2}, p2[3] = {4, -1, 5}, p3[3] = {6, 2, 0};
    struct {
        float s, used;   // the parameter and its clamped value
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.9f, 0.9f},
                 {1.0f, 1.0f}, {-1.0f, 0.0f},  {2.0f, 1.0f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        std::vector<float> point(3), derivative(3), wantP, wantD;
        m3dBezierCubic(c.s, 3, p0, p1, p2, p3, point.data(), derivative.data());
        DeCasteljau(c.used, 3, p0, p1, p2, p3, wantP, wantD);
        ExpectNear(point, wantP, 1e-5f, "point");
        ExpectNear(derivative, wantD, 1e-5f, "derivative");
    }

    // Either output may be absent, and an output may be an input.
    std::vector<float> wantP, wantD;
    DeCasteljau(0.3, 3, p0, p1, p2, p3, wantP, wantD);
    float d[3];
    m3dBezierCubic(0.3f, 3, p0, p1, p2, p3, nullptr, d);
    ExpectNear(std::vector<float>(d, d + 3), wantD, 1e-5f);
    float inPlace[3] = {0, 0, 1};
    m3dBezierCubic(0.3f, 3, inPlace, p1, p2, p3, inPlace, nullptr);
    ExpectNear(std::vector<float>(inPlace, inPlace + 3), wantP, 1e-5f);
}

TEST(m3dSPL_BEZIER2D, SegmentsByKeyIndex)
{
    // Handles differ in and out, so a segment that took the wrong handle of
    // either key would show.
    m3dSPL_BEZIER2D s = MakeBezier2D({
        {{0, 0}, {-1, -1}, {1, 2}},
        {{4, 0}, {3, -2}, {5, 3}},
        {{8, 8}, {7, 5}, {9, 9}},
    });
    const float k0p[2] = {0, 0}, k0out[2] = {1, 2}, k1in[2] = {3, -2}, k1p[2] = {4, 0}, k1out[2] = {5, 3},
                k2in[2] = {7, 5}, k2p[2] = {8, 8};
    struct {
        float x;
        int segment;
        float s;
    } cases[] = {
        {0.0f, 0, 0.0f},  {0.5f, 0, 0.5f},   {0.75f, 0, 0.75f},
        {1.0f, 1, 0.0f},  {1.25f, 1, 0.25f}, {2.0f, 1, 1.0f},   // the last key: the end of the last segment
        {-3.0f, 0, 0.0f},                                       // held to the first key
        {5.5f, 1, 1.0f},                                        // held to the last key
        {NAN, 0, 0.0f},
    };
    for (const auto& c : cases) {
        std::vector<float> wantP, wantD;
        if (c.segment == 0)
            DeCasteljau(c.s, 2, k0p, k0out, k1in, k1p, wantP, wantD);
        else
            DeCasteljau(c.s, 2, k1p, k1out, k2in, k2p, wantP, wantD);
        std::vector<float> d;
        std::vector<float> p = Eval(s, c.x, &d);
        ExpectNear(p, wantP, 1e-5f, "point");
        ExpectNear(d, wantD, 1e-5f, "derivative");
    }
    ExpectNear(Eval(s, 2.0f), {8.0f, 8.0f}, 0.0f);

    // One key: its point, standing still.
    m3dSPL_BEZIER2D one = MakeBezier2D({{{3, 4}, {0, 0}, {9, 9}}});
    std::vector<float> d;
    EXPECT_EQ(Eval(one, 0.7f, &d), (std::vector<float>{3, 4}));
    EXPECT_EQ(d, (std::vector<float>{0, 0}));
}

TEST(m3dSPL_BEZIER3D, SegmentsByKeyTime)
{
    m3dSPL_BEZIER3D s;
    s.SetKeyCount(3);
    const m3dV p[3] = {{0, 0, 0}, {4, 0, 2}, {8, 8, 0}}, in[3] = {{-1, 0, 0}, {3, -2, 1}, {7, 5, 1}},
               out[3] = {{1, 2, 3}, {5, 3, -1}, {9, 9, 9}};
    const float times[3] = {0.0f, 2.0f, 6.0f};
    for (int i = 0; i < 3; ++i)
        s.SetKey(i, times[i], p[i], in[i], out[i]);
    struct {
        float x;
        int segment;
        float s;
    } cases[] = {
        {1.0f, 0, 0.5f},  {0.5f, 0, 0.25f}, {2.0f, 1, 0.0f},  {3.0f, 1, 0.25f},
        {5.0f, 1, 0.75f}, {0.0f, 0, 0.0f},  {-4.0f, 0, 0.0f},   // at or before the first key
        {6.0f, 1, 1.0f},  {9.0f, 1, 1.0f},                      // at or after the last key
    };
    for (const auto& c : cases) {
        int i = c.segment;
        std::vector<float> wantP, wantD;
        DeCasteljau(c.s, 3, &p[i].x, &out[i].x, &in[i + 1].x, &p[i + 1].x, wantP, wantD);
        std::vector<float> d;
        std::vector<float> got = Eval(s, c.x, &d);
        ExpectNear(got, wantP, 1e-5f, "point");
        ExpectNear(d, wantD, 1e-5f, "derivative");
    }
    // Without the optional output only the value is written.
    m3dV v = {-9, -9, -9};
    s.Evaluate(9.0f, &v.x);
    EXPECT_EQ(v.y, 8.0f);
}

// ---------------------------------------------------------------------------
// Sampling

TEST(m3dSPL, ResampleTakesValuesEveryStep)
{
    m3dSPL_LINEAR1D s;
    s.SetKeyCount(3);
    s.SetKey(0, 0.0f, 0.0f);
    s.SetKey(1, 4.0f, 40.0f);
    s.SetKey(2, 10.0f, 10.0f);
    struct {
        float x0, x1, step;
        std::vector<float> times, values;
    } cases[] = {
        {0, 10, 2.5f, {0, 2.5f, 5, 7.5f, 10}, {0, 25, 35, 22.5f, 10}},
        {1, 3, 1.5f, {1, 2.5f, 4}, {10, 25, 40}},   // the last key may pass x1
        {-2, 12, 7, {-2, 5, 12}, {0, 35, 10}},
        {3, 3, 1, {3}, {30}},
        {3, 2.5f, 1, {3}, {30}},   // less than a step back: one key
    };
    for (const auto& c : cases) {
        SPLINE_PTR r(s.Resample(c.x0, c.x1, c.step));
        ASSERT_NE(r, nullptr) << c.x0 << " " << c.x1;
        EXPECT_TRUE(TypeOf(*r) == typeid(m3dSPL_LINEAR1D));
        ASSERT_EQ(r->GetKeyCount(), int(c.times.size())) << c.x0 << " " << c.x1;
        for (int i = 0; i < r->GetKeyCount(); ++i)
            ExpectNear(Key(*r, i), {c.times[size_t(i)], c.values[size_t(i)]}, 1e-5f);
    }
}

TEST(m3dSPL, ResampleOfCurvedKindsZeroesTheirExtraComponents)
{
    m3dSPL_HERMIT h;
    h.SetKeyCount(2);
    h.SetKey(0, 0.0f, 0.0f, 3.0f, 3.0f);
    h.SetKey(1, 1.0f, 1.0f, 3.0f, 3.0f);
    SPLINE_PTR r(h.Resample(0.0f, 1.0f, 0.5f));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(TypeOf(*r) == typeid(m3dSPL_HERMIT));
    ASSERT_EQ(r->GetKeyCount(), 3);
    ExpectNear(Key(*r, 1), {0.5f, h.Evaluate(0.5f), 0.0f, 0.0f}, 1e-6f);

    m3dSPL_BEZIER3D b;
    b.SetKeyCount(2);
    b.SetKey(0, 0.0f, m3dV{0, 0, 0}, m3dV{5, 5, 5}, m3dV{1, 1, 1});
    b.SetKey(1, 2.0f, m3dV{3, 3, 3}, m3dV{2, 2, 2}, m3dV{5, 5, 5});
    SPLINE_PTR rb(b.Resample(0.0f, 2.0f, 1.0f));
    ASSERT_NE(rb, nullptr);
    std::vector<float> mid = Eval(b, 1.0f);
    ExpectNear(Key(*rb, 1), {1.0f, mid[0], mid[1], mid[2], 0, 0, 0, 0, 0, 0}, 1e-6f);
}

TEST(m3dSPL, ResampleRefusesArgumentsWithoutASensibleKeyCount)
{
    m3dSPL_LINEAR1D s;
    s.SetKeyCount(2);
    s.SetKey(0, 0.0f, 0.0f);
    s.SetKey(1, 1.0f, 1.0f);
    struct {
        float x0, x1, step;
    } cases[] = {
        {0, 1, 0},        {0, 1, -0.5f},     {0, 1, NAN}, {0, 1, INFINITY}, {NAN, 1, 0.1f},
        {0, INFINITY, 1}, {-INFINITY, 0, 1}, {1, 0, 1},   {5, 0, 0.5f},   // x1 a step or more below x0
        {0, 1e9f, 1e-3f},                                                 // more keys than an int counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.Resample(c.x0, c.x1, c.step), nullptr) << c.x0 << " " << c.x1 << " " << c.step;

    // A count that fits an int but not the spline's data size.
    m3dSPL_BEZIER3D b;
    EXPECT_EQ(b.Resample(0.0f, 1e8f, 1.0f), nullptr);

    ODD_KIND odd;
    EXPECT_EQ(odd.Resample(0.0f, 1.0f, 0.5f), nullptr);
}

TEST(m3dSPL, SampleBoundsCoversTheWholeRange)
{
    // Two keys but eleven samples: every sample counts, not only as many as
    // there are keys.
    m3dSPL_LINEAR3D s;
    s.SetKeyCount(2);
    s.SetKey(0, 0.0f, m3dV{0, 5, -1});
    s.SetKey(1, 10.0f, m3dV{10, -5, -1});
    float mn[3], mx[3];
    s.SampleBounds(0.0f, 10.0f, 1.0f, mn, mx);
    ExpectNear(std::vector<float>(mn, mn + 3), {0, -5, -1}, 0.0f);
    ExpectNear(std::vector<float>(mx, mx + 3), {10, 5, -1}, 0.0f);

    // A bump between samples is missed; the samples alone decide.
    m3dSPL_LINEAR1D bump;
    bump.SetKeyCount(3);
    bump.SetKey(0, 0.0f, 0.0f);
    bump.SetKey(1, 1.5f, 9.0f);
    bump.SetKey(2, 3.0f, 0.0f);
    float lo, hi;
    bump.SampleBounds(0.0f, 3.0f, 1.0f, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 6.0f);
    bump.SampleBounds(2.5f, 2.0f, 1.0f, &lo, &hi);   // one sample at x0
    EXPECT_FLOAT_EQ(lo, 3.0f);
    EXPECT_FLOAT_EQ(hi, 3.0f);

    // Nothing sampled: the empty bounds.
    for (float step : {0.0f, -1.0f, NAN}) {
        bump.SampleBounds(0.0f, 3.0f, step, &lo, &hi);
        EXPECT_EQ(lo, 2000000.0f);
        EXPECT_EQ(hi, -2000000.0f);
    }
    bump.SampleBounds(3.0f, 0.0f, 1.0f, &lo, &hi);
    EXPECT_EQ(lo, 2000000.0f);
    EXPECT_EQ(hi, -2000000.0f);
}
