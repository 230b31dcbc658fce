/*
 * Checks the scalar, vector and colour helpers of the m3d math library against values worked by
 * hand. Most tests walk a table of inputs and wanted results, and the label or input printed on a
 * failure names the row. Others check a property instead: an error bound over many samples, or an
 * operation that must undo another, as an angle measured after a rotation. The tests share no
 * state, so they run in any order. Tolerances are part of the contract: 0 or EXPECT_EQ marks
 * results that must be exact, the rest allow for float rounding.
 */
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

TEST(m3dV, NormalizeLeavesTinyVectorsAndReachesUnitLength)
{
    m3dV tiny = {1e-7f, 0.0f, 0.0f};
    EXPECT_FALSE(tiny.Normalize());
    EXPECT_EQ(tiny.x, 1e-7f);

    // The refused vector is still (1e-7, 0, 0) here, so this shows the other policy for the same
    // input: a direction too short to normalise is replaced by +y.
    m3dV up = tiny;
    up.NormalizeOrUp();
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(up.z, 0.0f);

    // Comparisons with NaN are false, so a length test written the wrong way round would accept
    // this vector and report success.
    m3dV nan = {NAN, 0.0f, 0.0f};
    EXPECT_FALSE(nan.Normalize());

    m3dV v = {0.0f, 0.0f, 2.0f};
    EXPECT_TRUE(v.Normalize());
    EXPECT_NEAR(v.z, 1.0f, 1e-6f);
    m3dV w = {3.0f, -4.0f, 12.0f};
    ASSERT_TRUE(w.Normalize());
    EXPECT_NEAR(w.Length(), 1.0f, 1e-6f);
}

// The estimate's bits differ between processors; its error does not. Under
// ctest's TVX_RSQRT_ESTIMATE runs this holds at both ends of the error.
TEST(m3dV, ReciprocalRootsAndNormalisingStayWithinTheirErrors)
{
    // Every 4,099th float from 2^-60 to 2^60 (the estimate's result rounded
    // to float may pass its bound by half a unit in the last place).
    uint32_t bits;
    // Bit patterns of positive floats rise with their value, so adding to the bits steps upward
    // through the range. A step of 4,099 gives about 2,046 samples between one power of two and
    // the next, some 245,000 in all, and the odd step keeps the mantissas varied.
    const float from = std::ldexp(1.0f, -60), to = std::ldexp(1.0f, 60);
    std::memcpy(&bits, &from, 4);
    for (float x = from; x < to; bits += 4099, std::memcpy(&x, &bits, 4)) {
        const double exact = 1.0 / std::sqrt(double(x));
        ASSERT_LE(std::fabs(m3dRsqrtEstimate(x) / exact - 1.0), m3dRSQRT_ESTIMATE_ERROR + 0x1p-24) << x;
        ASSERT_LE(std::fabs(m3dRsqrt(x) / exact - 1.0), m3dRSQRT_ERROR) << x;
    }
    // The fixed seed gives the same vectors on every run. The shift drops the generator's weak low
    // bits and leaves 24, so each component lies between -8388.608 and 8388.607.
    uint32_t seed = 1;
    for (int i = 0; i < 100000; ++i) {
        float c[3];
        for (float& k : c) {
            seed = seed * 1664525u + 1013904223u;
            k = float(int32_t(seed >> 8) - (1 << 23)) / 1000.0f;
        }
        m3dV v = {c[0], c[1], c[2]};
        if (!v.Normalize())
            continue;
        // Measured in double, so that the rounding of this check does not use up the small error
        // allowed to Normalize.
        const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        ASSERT_LE(std::fabs(length - 1.0), m3dRSQRT_ERROR) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(m3dV, AngleDegTreatsZeroVectorsAsParallelAndClamps)
{
    // y has length 5 so that the 90 degrees come out only if the lengths are divided away. A zero
    // vector has no direction, and its angle is exactly 0 rather than NaN.
    m3dV zero = {0, 0, 0}, x = {1, 0, 0}, y = {0, 5, 0};
    EXPECT_EQ(m3dV::AngleDeg(zero, x), 0.0f);
    EXPECT_NEAR(m3dV::AngleDeg(x, y), 90.0f, 1e-4f);
    EXPECT_NEAR(m3dV::AngleDeg(x, -x), 180.0f, 1e-4f);
    // Rounding can push the cosine of parallel vectors past 1: no NaN.
    m3dV a = {0.1f, 0.2f, 0.3f};
    EXPECT_FALSE(std::isnan(m3dV::AngleDeg(a, a * 3.0f)));
}

TEST(m3dV, PerpendicularFastTable)
{
    // The zero vector has no perpendicular and gives zero, which still passes the dot product
    // check. (0, 3, 4) has length 5, hence the unit result (0, -4/5, 3/5).
    struct {
        m3dV in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 3, 4}, {0, -0.8f, 0.6f}},
    };
    for (const auto& c : cases) {
        m3dV out;
        m3dV::PerpendicularFast(c.in, out);
        EXPECT_TRUE(m3dV::IsNear(out, c.out, 1e-5f)) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(m3dV::Dot(out, c.in), 0.0f, 1e-5f);
    }
}

TEST(m3dV, RotateAroundAxisIsRightHandedAboutThePivot)
{
    m3dV out;
    // The offset from the pivot is (1, 0, 5). A quarter turn about z makes it (0, 1, 5), its part
    // along the axis unchanged, and adding the pivot back gives (1, 1, 5).
    m3dRotateAroundAxis({1, 0, 0}, {0, 0, 1}, 90.0f, {2, 0, 5}, out);
    EXPECT_TRUE(m3dV::IsNear(out, {1, 1, 5}, 1e-5f));
}

TEST(m3dV, StaysPlainTwelveBytes)
{
    // The round trip through 12 raw bytes relies on m3dV being three packed floats, with no
    // padding or virtual table.
    m3dV v = {1.5f, -2.0f, 3.25f};
    unsigned char bytes[12];
    std::memcpy(bytes, &v, sizeof v);
    m3dV back;
    std::memcpy(&back, bytes, sizeof back);
    EXPECT_EQ(back.y, -2.0f);
    EXPECT_TRUE(m3dIsFinite(3.4028235e38f));
    EXPECT_FALSE(m3dIsFinite(INFINITY));
    EXPECT_FALSE((m3dV{0, NAN, 0}).IsFinite());
}

TEST(m3dScalar, ClampRemapAndWrapTable)
{
    // Remaps take the output range first, then the input range, then the value: 12 in the reversed
    // range 20 to 10 is (12 - 20) / (10 - 20) = 0.8. The wanted wrap values use a period of hi -
    // lo + 0.0001, so 370 becomes 370 - 360.0001 = 9.9999 while 360 itself stays. With hi 0.0001
    // below lo that period vanishes, and lo is the answer.
    struct {
        const char* what;
        float got, want, tol;
    } cases[] = {
        {"clamp in range", m3dClamp(1, 3, 2), 2, 0},
        {"clamp with swapped bounds", m3dClamp(5, 1, 3), 3, 0},
        {"clamp below", m3dClamp(5, 1, -7), 1, 0},
        {"clamp above", m3dClamp(1, 5, 9), 5, 0},
        {"remap inside", m3dRemapClamped(0, 1, 10, 20, 15), 0.5f, 1e-6f},
        {"remap past the end", m3dRemapClamped(0, 1, 10, 20, 25), 1, 0},
        {"remap of a reversed range", m3dRemapClamped(0, 1, 20, 10, 25), 0, 0},
        {"remap of a reversed range inside", m3dRemapClamped(0, 1, 20, 10, 12), 0.8f, 1e-6f},
        {"remap of an empty range", m3dRemapClamped(3, 7, 5, 5, 5), 3, 0},
        {"lerp of an empty range", m3dLerpRange(3, 7, 5, 5, 100), 3, 0},
        {"lerp past the end", m3dLerpRange(0, 1, 10, 20, 25), 1.5f, 1e-6f},
        {"wrap one period", m3dWrap(370, 0, 360), 9.9999f, 1e-3f},
        {"wrap keeps hi", m3dWrap(360, 0, 360), 360, 0},
        {"wrap of a negative value", m3dWrap(-10, 0, 360), 350.0001f, 1e-3f},
        {"wrap far out", m3dWrap(-725, -180, 180), -5.0f, 1e-3f},
        {"wrap inside", m3dWrap(45, 0, 360), 45, 0},
        {"wrap of an empty period", m3dWrap(12, 4, 4 - 1e-4f), 4, 1e-6f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
    // Neither bound test holds for NaN: it passes through.
    EXPECT_TRUE(std::isnan(m3dClamp(1, 5, NAN)));
    EXPECT_EQ(m3dSin(0.0f), 0.0f);
    EXPECT_EQ(m3dCos(0.0f), 1.0f);
}

TEST(m3dScalar, SortPairAndRaiseTo)
{
    float a = 3, b = 1;
    m3dSortPair(a, b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 3.0f);
    m3dSortPair(a, b);
    EXPECT_EQ(a, 1.0f);

    // The value changes, and true is returned, only for a strictly greater candidate; an equal one
    // or NaN leaves it alone.
    float top = 2;
    EXPECT_FALSE(m3dRaiseTo(top, 2));
    EXPECT_FALSE(m3dRaiseTo(top, NAN));
    EXPECT_EQ(top, 2.0f);
    EXPECT_TRUE(m3dRaiseTo(top, 2.5f));
    EXPECT_EQ(top, 2.5f);
}

TEST(m3dV, SignedAnglesTable)
{
    using Fn = float (*)(const m3dV&, const m3dV&);
    // A positive angle is a right-handed turn about the axis the plane leaves out: z to x about
    // +y, x to y about +z, y to z about +x. Opposite directions read +180, and a vector with no
    // part in the plane reads 0.
    struct {
        const char* what;
        Fn fn;
        m3dV a, b;
        float want;
    } cases[] = {
        {"xz: z to x", m3dV::SignedAngleXZDeg, {0, 0, 1}, {1, 0, 0}, 90},
        {"xz: x to z", m3dV::SignedAngleXZDeg, {1, 0, 0}, {0, 0, 1}, -90},
        {"xz: y ignored", m3dV::SignedAngleXZDeg, {0, 5, 1}, {1, -3, 1}, 45},
        {"xz: opposite", m3dV::SignedAngleXZDeg, {0, 0, 1}, {0, 0, -1}, 180},
        {"xz: vertical reads 0", m3dV::SignedAngleXZDeg, {0, 1, 0}, {1, 0, 0}, 0},
        {"xy: x to y", m3dV::SignedAngleXYDeg, {1, 0, 0}, {0, 1, 7}, 90},
        {"xy: y to x", m3dV::SignedAngleXYDeg, {0, 1, 0}, {1, 0, 0}, -90},
        {"yz: y to z", m3dV::SignedAngleYZDeg, {9, 1, 0}, {0, 0, 1}, 90},
        {"yz: z to y", m3dV::SignedAngleYZDeg, {0, 0, 1}, {0, 1, 0}, -90},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.fn(c.a, c.b), c.want, 1e-3f) << c.what;

    EXPECT_NEAR(m3dSignedAngleXZDeg2D({0, 1}, {1, 0}), 90.0f, 1e-3f);
    EXPECT_NEAR(m3dSignedAngleXZDeg2D({1, 0}, {0, 1}), -90.0f, 1e-3f);
    // Axis-signed: the sign follows axis · (a × b).
    EXPECT_NEAR(m3dV::SignedAngleDeg({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), 90.0f, 1e-3f);
    // x × y is +z, so turning the axis to -z changes only the sign.
    EXPECT_NEAR(m3dV::SignedAngleDeg({0, 0, -1}, {1, 0, 0}, {0, 1, 0}), -90.0f, 1e-3f);
}

TEST(m3dV, AnglesAboutAnAxisUndoRotation)
{
    const m3dV axis = m3dV{1, 2, -0.5f}.NormalizeOrUp();
    // ref - origin is (2, 5, 2), which is not parallel to the axis; a point on the axis would not
    // move and its angle could not be recovered. The angles below stay clear of ±180, where the
    // sign is ambiguous.
    const m3dV origin = {3, -1, 2}, ref = {5, 4, 4};
    for (float deg : {-170.0f, -90.0f, -30.0f, 0.0f, 15.0f, 90.0f, 135.0f}) {
        m3dV turned;
        m3dRotateAroundAxis(origin, axis, deg, ref, turned);
        EXPECT_NEAR(m3dV::AngleAroundAxisDeg(origin, axis, ref, turned), deg, 1e-2f) << deg;
        // Directions: the part along the axis and the lengths do not matter.
        m3dV a = ref - origin, b = (turned - origin) * 3.0f + axis * 2.0f;
        EXPECT_NEAR(m3dV::SignedAngleAroundAxisDeg(a, b, axis), deg, 1e-2f) << deg;
    }
}

TEST(m3dV, DecomposeRebuildsTheVector)
{
    struct {
        const char* what;
        m3dV a, b;
        float s, t;
    } cases[] = {
        {"xz plane", {1, 0, 0}, {0, 0, 1}, 2, -3},
        {"xy plane", {1, 1, 0}, {-1, 2, 0}, 0.5f, 4},
        {"yz plane", {0, 1, 2}, {0, -3, 1}, -1, 0.25f},
        {"skew", {1, 2, 3}, {-2, 0.5f, 1}, 1.5f, -2},
    };
    for (const auto& c : cases) {
        // The vector is built from known factors that Decompose must find again. In the three
        // plane rows a × b has a single non-zero component, so solving from a fixed pair of
        // coordinates would divide by zero in some of them.
        m3dV v = c.a * c.s + c.b * c.t;
        float s = 0, t = 0;
        m3dV::Decompose(c.a, c.b, v, s, t);
        EXPECT_NEAR(s, c.s, 1e-4f) << c.what;
        EXPECT_NEAR(t, c.t, 1e-4f) << c.what;
    }
    // Parallel: a multiple of a (or of b when a is zero) that rebuilds c,
    // whatever the length of a: (c . a) / |a|^2, so a = (2, 0, 0) and
    // c = (6, 0, 0) give 3 (a division by |a| alone would give 6, and 6 a
    // is not c).
    struct {
        m3dV a, b, c;
        float s, t;
    } parallel[] = {
        {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}, 3, 0},
        {{0, 0, 0}, {0, 0.5f, 0}, {0, 2, 0}, 0, 4},
        {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, 0, 0},
    };
    for (const auto& c : parallel) {
        // Starting at 9 shows up an output left unwritten, since the parallel cases must set both
        // factors, to 0 where one is not used.
        float s = 9, t = 9;
        m3dV::Decompose(c.a, c.b, c.c, s, t);
        EXPECT_NEAR(s, c.s, 1e-6f) << c.c.x << "," << c.c.y;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.c.x << "," << c.c.y;
    }
}

TEST(m3dV, PerpendicularTable)
{
    // The wanted vectors are +y with its part along the input removed, then normalised. For (0.6,
    // 0.8, 0) that is (-0.48, 0.36, 0), of length 0.6. Along ±y nothing remains, so the x axis
    // stands in.
    struct {
        m3dV in, out;
    } cases[] = {
        {{0, 1, 0}, {1, 0, 0}},   // along y: the x axis
        {{0, -1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 1, 0}},  {{0.6f, 0.8f, 0}, {-0.48f / 0.6f, 0.36f / 0.6f, 0}},
    };
    for (const auto& c : cases) {
        m3dV out;
        m3dV::Perpendicular(c.in, out);
        EXPECT_TRUE(m3dV::IsNear(out, c.out, 1e-5f)) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(m3dV::Dot(out, c.in), 0.0f, 1e-6f);
        EXPECT_NEAR(out.Length(), 1.0f, 1e-6f);
    }
}

TEST(m3dV, ClampsAndComponentProducts)
{
    // (3, 0, 4) has length 5, so a limit of 2.5 halves it. The zero vector with limit 0 must not
    // reach the division by its length.
    struct {
        m3dV in;
        float max;
        m3dV out;
    } lengths[] = {
        {{3, 0, 4}, 10, {3, 0, 4}},   // shorter: unchanged
        {{3, 0, 4}, 2.5f, {1.5f, 0, 2}},
        {{0, -8, 0}, 2, {0, -2, 0}},
        {{0, 0, 0}, 0, {0, 0, 0}},   // not longer than the limit
    };
    for (const auto& c : lengths) {
        m3dV out;
        c.in.ClampedLengthCopy(out, c.max);
        EXPECT_TRUE(m3dV::IsNear(out, c.out, 1e-5f)) << c.max;
    }
    m3dV v = {-5, 0.5f, 3}, out;
    v.ClampComponentsCopy(out, -1);   // the magnitude of the bound counts
    EXPECT_TRUE(m3dV::IsNear(out, {-1, 0.5f, 1}, 1e-7f));
    // The copying form left v alone, so this clamp still starts from -5 and 3.
    v.ClampComponents(2);
    EXPECT_TRUE(m3dV::IsNear(v, {-2, 0.5f, 2}, 1e-7f));

    m3dV::MulComponents(out, {1, 2, 3}, {4, -5, 0.5f});
    EXPECT_TRUE(m3dV::IsNear(out, {4, -10, 1.5f}, 1e-7f));
    EXPECT_EQ((m3dV{1, -7, 3}).MaxAbs(), 7.0f);
    // The plain dot products are 6 and -6; the result is held to [-1, 1], the range an arc cosine
    // accepts.
    EXPECT_NEAR(m3dV::DotClamped({2, 0, 0}, {3, 0, 0}), 1.0f, 0.0f);
    EXPECT_NEAR(m3dV::DotClamped({2, 0, 0}, {-3, 0, 0}), -1.0f, 0.0f);
    EXPECT_NEAR(m3dV::AngleUnitDeg({1, 0, 0}, {0, 0, 1}), 90.0f, 1e-4f);
    // The first argument gives only a direction: its length 5 is divided out, and the sign shows
    // the second vector points against it.
    EXPECT_NEAR(m3dV::ProjectedLength({0, 0, 5}, {3, 0, -4}), -4.0f, 1e-5f);
}

TEST(m3dV, ReflectionsAndDirectionTransform)
{
    m3dV out;
    // The point is 3 above the plane y = 2, so it lands 3 below, at y = -1. Reflecting a vector
    // needs only the normal, as a direction has no position.
    m3dReflectPoint({0, 2, 0}, {0, 1, 0}, {1, 5, -1}, out);
    EXPECT_TRUE(m3dV::IsNear(out, {1, -1, -1}, 1e-6f));
    m3dReflectVector({0, 1, 0}, {1, -1, 0}, out);
    EXPECT_TRUE(m3dV::IsNear(out, {1, 1, 0}, 1e-6f));

    m3dMATR M;
    M.SetRotationZDeg(90.0f);
    M.Translate(10, 20, 30, 2);
    m3dV::MulDir(M, {1, 0, 0}, out);   // no translation
    EXPECT_TRUE(m3dV::IsNear(out, {0, 1, 0}, 1e-6f));
    // The rotation applies before the translation: (0, 2, 0) turns to (-2, 0, 0), then moves to
    // (8, 20, 30).
    m3dV pair[2] = {{1, 0, 0}, {0, 2, 0}};
    m3dTransformPair(pair, M);
    EXPECT_TRUE(m3dV::IsNear(pair[0], {10, 21, 30}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(pair[1], {8, 20, 30}, 1e-5f));
}

TEST(m3dV2, PerpCosAngleAndScale)
{
    m3dV2 out;
    m3dV2::Perp({3, 4}, out);
    EXPECT_NEAR(out.u, -0.8f, 1e-6f);
    EXPECT_NEAR(out.v, 0.6f, 1e-6f);
    // out still holds the previous result, so the zeros show that a too short input is answered by
    // writing zero, not by leaving out alone.
    m3dV2::Perp({1e-7f, 0}, out);
    EXPECT_EQ(out.u, 0.0f);
    EXPECT_EQ(out.v, 0.0f);

    EXPECT_NEAR(m3dV2::CosAngle({1, 0}, {1, 1}), std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(m3dV2::CosAngle({2, 0}, {-3, 0}), -1.0f);
    // A zero vector reads as parallel, as for m3dV, rather than NaN.
    EXPECT_EQ(m3dV2::CosAngle({0, 0}, {1, 0}), 1.0f);

    m3dV2 p = {1.5f, -2};
    p.Scale(2);
    EXPECT_EQ(p.u, 3.0f);
    EXPECT_EQ(p.v, -4.0f);
}

TEST(m3dCOLOR, ArgbTruncatesAndKeepsTheLowByte)
{
    // Each channel is cut to an integer, then only its low byte is kept: 255.9 gives 255, 300
    // (0x12C) gives 0x2C, 256 gives 0 and -1 gives 0xFF. In the last row the saturated maximum
    // ends in 0xFF and the minimum in 0x00.
    struct {
        m3dCOLOR c;
        uint32_t argb;
    } cases[] = {
        {{255.9f, 0, 300, 128}, 0x80FF002Cu},
        {{256, -1, 0.99f, 255}, 0xFF00FF00u},
        {{1, 2, 3, 4}, 0x04010203u},
        // No integer holds these: they saturate, NaN packs as 0.
        {{1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}, 0xFFFF0000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.c.GetARGB(), c.argb) << std::hex << c.argb;
    m3dCOLOR c;
    // Unpacking cannot restore what packing dropped: the blue that went in as 300 comes back as
    // 44.
    c.SetARGB(0x80FF002Cu);
    EXPECT_EQ(c.a, 128.0f);
    EXPECT_EQ(c.r, 255.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 44.0f);
}

TEST(m3dV, ConstantsAndTheScaleOffsetRecord)
{
    EXPECT_EQ(m3dV::Dot(m3dAXIS_X, m3dV::Cross(m3dAXIS_Y, m3dAXIS_Z)), 1.0f);
    EXPECT_EQ(m3dV_UNSET.y, 888.888f);

    m3dSCALE_OFFSET_PAIR record;
    // Filled with non-zero bytes first, so a word the initialiser skips cannot pass for a 0.
    std::memset(&record, 0x7f, sizeof record);
    m3dInitScaleOffsetPair(record);
    // The order is the record's memory layout: the floats are compared as raw words, so moving a
    // field breaks this table.
    const float want[11] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    float words[11];
    std::memcpy(words, &record, sizeof words);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(words[i], want[i]) << i;
    EXPECT_EQ(record.word, 0);
}
