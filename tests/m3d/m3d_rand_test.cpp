/*
 * Exact draws are forced on m3dRAND so that rounding, range ends and step counts can be checked
 * one by one. A step is a multiply and an add modulo 2^32, which can be undone: Yielding returns a
 * generator one step before a chosen state, and After predicts the state some steps later. Tests
 * that compare states fix how many steps a call takes, which matters because later draws in the
 * same sequence shift with it. The cycle tests watch the shared generator for steps that should
 * not happen, and the position hash tests need no generator, since a point and a seed decide the
 * result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/m3d/m3d_rand.h"

namespace {

// These must equal the generator's own constants, as Yielding and After repeat its step. kMul is
// odd, so it has an inverse modulo 2^32 and each state has exactly one predecessor.
constexpr uint32_t kMul = 214013u;
constexpr uint32_t kAdd = 2531011u;
constexpr uint32_t kMulInverse = 3115528533u;   // kMul * kMulInverse == 1 (mod 2^32)

// A generator whose next step yields the state s.
m3dRAND Yielding(uint32_t s) { return m3dRAND{(s - kAdd) * kMulInverse}; }

// A generator whose next step yields the 15-bit value v (low bits of the state zero).
m3dRAND YieldingInt(int v) { return Yielding(static_cast<uint32_t>(v) << 16); }

// The state after n steps from s.
uint32_t After(uint32_t s, int n)
{
    // Unsigned arithmetic wraps modulo 2^32, as the step requires. With n = 0 the state comes back
    // unchanged.
    for (int i = 0; i < n; ++i)
        s = s * kMul + kAdd;
    return s;
}

float Degrees(const m3dV& a, const m3dV& b)
{
    // The inputs need not be unit length. Rounding can push the quotient past 1, where acos gives
    // NaN, hence the clamp. A zero vector gives 0 / 0, which fmax replaces by -1, so it reads as
    // 180 degrees and fails the upper bounds below.
    const float c = m3dV::Dot(a, b) / (a.Length() * b.Length());
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) * m3dRAD_TO_DEG;
}

}   // namespace

TEST(m3dRAND, InverseHelperIsSound)
{
    // The product wraps to 1. If this fails, results from tests that use Yielding mean nothing.
    EXPECT_EQ(kMul * kMulInverse, 1u);
    m3dRAND r = Yielding(0xdeadbeefu);
    EXPECT_EQ(static_cast<uint32_t>(r.NextRaw()), 0xdeadbeefu);
}

TEST(m3dRAND, KnownSequences)
{
    m3dRAND zero;
    // NextInt takes bits 16 to 30 of the new state: 2531011 >> 16 is 38.
    EXPECT_EQ(zero.NextInt(), 38);
    EXPECT_EQ(zero.state, 2531011u);
    EXPECT_EQ(zero.NextInt(), 7719);
    EXPECT_EQ(zero.state, 505908858u);

    m3dRAND floats;
    // NextFloat uses the whole 32-bit state, not the 15-bit value: 2531011 / 2^32 = 0.000589.
    EXPECT_NEAR(floats.NextFloat(), 0.000589297f, 1e-9f);
    EXPECT_NEAR(floats.NextFloat(), 0.117791085f, 1e-8f);

    // Fixed seed 12345: states and their 15-bit values.
    const struct {
        // The top bit is dropped from the 15-bit value: 2644521496 >> 16 is 40352, and less 32768
        // that is 7584.
        uint32_t state;
        int v;
    } expected[] = {{2644521496u, 7584},  {1255958651u, 19164}, {3837989202u, 25795},
                    {1449997005u, 22125}, {2529458780u, 5828},  {3681394607u, 23405}};
    m3dRAND seeded{12345};
    m3dRAND raw{12345};
    for (const auto& e : expected) {
        EXPECT_EQ(seeded.NextInt(), e.v);
        EXPECT_EQ(seeded.state, e.state);
        // NextRaw returns the state as a signed int, so the first one comes out as -1650445800.
        EXPECT_EQ(raw.NextRaw(), static_cast<int>(e.state));
    }
}

TEST(m3dRAND, UnitFloatIsRoundedOnceFromExtendedPrecision)
{
    // The largest float below 1 is 1 - 2^-24. Floats just under 1 lie about 256 states apart, so
    // the top 128 states, from 4294967168 up, round to 1. The range of NextFloat therefore
    // includes both 0 and 1.
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const struct {
        uint32_t state;
        float u;
    } cases[] = {
        {0u, 0.0f},
        {0x80000000u, 0.5f},
        // The four states whose product rounded to double lies halfway
        // between two floats: through double first, the second and fourth
        // would give the next float up.
        {4294966399u, 0.99999976f},
        {4294966655u, 0.99999982f},
        {4294966911u, 0.99999988f},
        {4294967167u, belowOne},
        // Neighbours of the first, on either side of a float halfway point.
        {4294966398u, 0.99999976f},
        {4294966400u, 0.99999982f},
        {4294967168u, 1.0f},
        {0xffffffffu, 1.0f},
    };
    for (const auto& c : cases) {
        m3dRAND r = Yielding(c.state);
        // Exact equality is needed: a second rounding would miss by a single float.
        EXPECT_EQ(r.NextFloat(), c.u) << c.state;
    }
}

TEST(m3dRAND, NextIndexStaysWithinZeroToN)
{
    // The results are v * (n + 1) / 32767, truncated and held at n. For n = 9, v = 29490 gives
    // 8.9999 and so 8, while 29491 gives 9.0002 and so 9. The cap matters at v = 32767, where the
    // quotient is n + 1.
    const struct {
        int n, v, expected;
    } cases[] = {
        {0, 0, 0},
        {0, 32767, 0},
        {1, 16383, 0},
        {1, 16384, 1},
        {9, 0, 0},
        {9, 32767, 9},
        {9, 29491, 9},
        {9, 29490, 8},
        // Wide n: v * (n + 1) exceeds 32 bits.
        {1000000, 16384, 500015},
        {1000000, 32767, 1000000},
        {INT_MAX, 32767, INT_MAX},
        {INT_MAX, 1, 65538},
        // No valid index range: 0.
        {-1, 32767, 0},
        {-5, 20000, 0},
        {INT_MIN, 32767, 0},
    };
    for (const auto& c : cases) {
        m3dRAND r = YieldingInt(c.v);
        const uint32_t before = r.state;
        EXPECT_EQ(r.NextIndex(c.n), c.expected) << "n " << c.n << " v " << c.v;
        // One step is taken even when n is zero or negative, so later draws do not depend on n.
        EXPECT_EQ(r.state, After(before, 1));
    }
}

TEST(m3dRAND, NextIntRangeBoundsInvertedAndWideRanges)
{
    // The same scaling, added to a: for 10 to 20, 2978 * 11 / 32767 is just under 1 and gives 10,
    // and 2979 gives 11. Over the full int range the width 2^32 needs 64-bit arithmetic: 16384 *
    // 2^32 / 32767 = 2147549186, and adding INT_MIN gives 65538.
    const struct {
        int a, b, v, expected;
    } cases[] = {
        {5, 5, 0, 5},
        {5, 5, 32767, 5},
        {10, 20, 0, 10},
        {10, 20, 32767, 20},
        {10, 20, 2978, 10},
        {10, 20, 2979, 11},
        {-5, 5, 16384, 0},
        // Inverted: always b.
        {20, 10, 0, 10},
        {20, 10, 32767, 10},
        {INT_MAX, INT_MIN, 100, INT_MIN},
        // The full int range: b - a + 1 is 2^32.
        {INT_MIN, INT_MAX, 0, INT_MIN},
        {INT_MIN, INT_MAX, 32767, INT_MAX},
        {INT_MIN, INT_MAX, 16384, 65538},
        {INT_MAX - 1, INT_MAX, 32767, INT_MAX},
        {INT_MIN, INT_MIN + 1, 0, INT_MIN},
    };
    for (const auto& c : cases) {
        m3dRAND r = YieldingInt(c.v);
        EXPECT_EQ(r.NextIntRange(c.a, c.b), c.expected) << c.a << ".." << c.b << " v " << c.v;
    }
}

TEST(m3dRAND, NextIntExceptSkipsTheValue)
{
    m3dRAND r;   // from state 0: 38, then 7719
    // The first draw, 38, is refused and another is made, so each refusal costs one more step.
    EXPECT_EQ(r.NextIntExcept(38), 7719);
    EXPECT_EQ(r.state, After(0, 2));

    m3dRAND once;
    // -1 lies outside the 15-bit values, so the first draw is accepted.
    EXPECT_EQ(once.NextIntExcept(-1), 38);
    EXPECT_EQ(once.state, After(0, 1));

    m3dRAND many{99};
    for (int i = 0; i < 2000; ++i) {
        const int avoid = i % 4;
        ASSERT_NE(many.NextIntExcept(avoid), avoid);
    }
}

TEST(m3dRAND, ScaledFloatDrawsAndChance)
{
    const uint32_t states[] = {0u, 0x40000000u, 0x80000000u, 0xc0000000u, 0xffffffffu};
    for (uint32_t s : states) {
        const float u = Yielding(s).NextFloat();
        // r is rebuilt before each call, so that each form sees the same u. The expected values
        // are formed from that float u because the comparisons are exact.
        m3dRAND r = Yielding(s);
        EXPECT_EQ(r.NextFloatMax(8.0f), 8.0f * u);
        r = Yielding(s);
        EXPECT_EQ(r.NextFloatSym(3.0f), u * 3.0f * 2.0f - 3.0f);
        r = Yielding(s);
        EXPECT_EQ(r.NextFloatRange(-2.0f, 6.0f), -2.0f + 8.0f * u);
        r = Yielding(s);
        // Even u = 0 must fail at 0 percent, so the comparison has to be strict. The step is taken
        // all the same.
        EXPECT_FALSE(r.Chance(0.0f));
        EXPECT_EQ(r.state, After(Yielding(s).state, 1));
    }
    EXPECT_EQ(Yielding(0u).NextFloatSym(3.0f), -3.0f);
    EXPECT_EQ(Yielding(0xffffffffu).NextFloatSym(3.0f), 3.0f);
    // Inverted bounds are not swapped: 4 + (1 - 4) * 1 = 1.
    EXPECT_EQ(Yielding(0xffffffffu).NextFloatRange(4.0f, 1.0f), 1.0f);

    // Chance(100) fails only when u is exactly 1.
    EXPECT_FALSE(Yielding(0xffffffffu).Chance(100.0f));
    EXPECT_TRUE(Yielding(4294967167u).Chance(100.0f));
    // u is 0.5 here, or 50 percent: it is below 50.5 but not below 50.
    EXPECT_TRUE(Yielding(0x80000000u).Chance(50.5f));
    EXPECT_FALSE(Yielding(0x80000000u).Chance(50.0f));
}

TEST(m3dRAND, TrianglePointsAreUniformOverTheTriangle)
{
    // The reflected branch: u1 + u2 > 1 gives (1 - u2, 1 - u1).
    m3dRAND pair = Yielding(0xffffffffu);
    const float u1 = pair.NextFloat();
    const float u2 = pair.NextFloat();
    ASSERT_GT(u1 + u2, 1.0f);
    m3dRAND r = Yielding(0xffffffffu);
    float u = -1.0f, v = -1.0f;
    r.NextTriangleUV(u, v);
    EXPECT_EQ(u, 1.0f - u2);
    EXPECT_EQ(v, 1.0f - u1);
    // Points past the diagonal are folded back, not drawn again, so the cost stays at two steps.
    EXPECT_EQ(r.state, pair.state);

    // A right triangle with legs of 4 in the plane y = 2. tri2 holds its x and z, which lets the
    // 2D and 3D draws be compared exactly.
    const m3dV tri[3] = {{1.0f, 2.0f, 3.0f}, {5.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 7.0f}};
    const m3dV2 tri2[3] = {{1.0f, 3.0f}, {5.0f, 3.0f}, {1.0f, 7.0f}};
    m3dRAND a{4242}, b{4242};
    int reflected = 0;
    for (int i = 0; i < 2000; ++i) {
        // A copy looks ahead at the two draws without moving a, to count how often the reflected
        // branch is taken.
        m3dRAND peek = a;
        const float p1 = peek.NextFloat(), p2 = peek.NextFloat();
        reflected += p1 + p2 > 1.0f;
        a.NextTriangleUV(u, v);
        ASSERT_TRUE(u >= 0.0f && v >= 0.0f && u + v <= 1.0f + 1e-6f) << u << " " << v;

        m3dV p;
        m3dV2 q;
        // The copy must be made before b moves, so that both calls start from the same state.
        m3dRAND b2 = b;
        b.NextPointInTriangle(tri, p);
        b2.NextPointInTriangle2D(tri2, q);
        // Inside: x - 1 >= 0, z - 3 >= 0, (x - 1) + (z - 3) <= 4; the plane y = 2.
        ASSERT_EQ(p.y, 2.0f);
        ASSERT_TRUE(p.x >= 1.0f && p.z >= 3.0f && (p.x - 1.0f) + (p.z - 3.0f) <= 4.0f + 1e-5f);
        EXPECT_EQ(q.u, p.x);
        EXPECT_EQ(q.v, p.z);
        EXPECT_EQ(b.state, b2.state);
    }
    // Both branches must have been taken, or the checks inside the loop would have covered just
    // one of them.
    EXPECT_GT(reflected, 0);
    EXPECT_LT(reflected, 2000);
}

TEST(m3dRAND, DirectionDraws)
{
    m3dRAND r{777};
    const m3dV d = {0.0f, 0.0f, 1.0f};
    const m3dV slanted = {0.6f, 0.0f, 0.8f};
    for (int i = 0; i < 500; ++i) {
        m3dV dir;
        const uint32_t before = r.state;
        r.NextDir(dir);
        ASSERT_NEAR(dir.Length(), 1.0f, 1e-5f);
        ASSERT_EQ(r.state, After(before, 3));

        m3dV cone;
        // The axis is tilted and of unit length (0.6, 0, 0.8), so the cone is also tested away
        // from the coordinate axes. The extra 0.01 degrees allows for rounding in acos.
        r.NextDirInCone(slanted, 30.0f, cone);
        ASSERT_NEAR(cone.Length(), 1.0f, 1e-5f);
        ASSERT_LE(Degrees(cone, slanted), 30.01f);

        m3dV perp;
        // The normal has length 5: its direction counts, and the result must still be a unit
        // vector.
        r.NextDirPerp({0.0f, 0.0f, 5.0f}, perp);
        ASSERT_NEAR(perp.Length(), 1.0f, 1e-5f);
        ASSERT_NEAR(perp.z, 0.0f, 1e-5f);

        m3dV in;
        // The cylinder starts at the origin and runs 10 along d with radius 2, so z is the height
        // and hypot(x, y) the distance from the axis.
        r.NextInCylinder(d, 2.0f, 10.0f, in);
        ASSERT_TRUE(in.z >= 0.0f && in.z <= 10.0f) << in.z;
        ASSERT_LE(std::hypot(in.x, in.y), 2.0f + 1e-5f);
    }

    // A zero half angle gives the axis itself after four steps.
    m3dRAND narrow{5};
    m3dV out;
    narrow.NextDirInCone(slanted, 0.0f, out);
    // Near zero the angle is coarse: a cosine one float below 1 already reads as about 0.02
    // degrees.
    EXPECT_NEAR(Degrees(out, slanted), 0.0f, 0.05f);
    EXPECT_EQ(narrow.state, After(5, 4));

    // Too short an n stands in unit y.
    m3dRAND upright{6};
    upright.NextDirPerp(m3dVZero, out);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
    EXPECT_NEAR(out.Length(), 1.0f, 1e-5f);
}

TEST(m3dRAND, ZeroAxisGivesZeroWithoutAStep)
{
    // A length of 1e-7 counts as zero as well. The output is then the zero vector, so a caller
    // cannot assume unit length, and the unchanged state shows that the test comes before any
    // draw.
    m3dRAND r{31337};
    m3dV out = {9.0f, 9.0f, 9.0f};
    r.NextDirInCone(m3dVZero, 45.0f, out);
    EXPECT_TRUE(m3dV::IsNear(out, m3dVZero, 1e-9f));
    out = {9.0f, 9.0f, 9.0f};
    r.NextInCylinder({0.0f, 1e-7f, 0.0f}, 1.0f, 1.0f, out);
    EXPECT_TRUE(m3dV::IsNear(out, m3dVZero, 1e-9f));
    EXPECT_EQ(r.state, 31337u);
}

TEST(m3dRAND_CYCLE, NeverRepeatsTheLastIndex)
{
    // Counts start at 3, since two indices merely alternate. The largest must not exceed the size
    // of seen.
    for (int n : {3, 4, 7, 100}) {
        m3dRAND_CYCLE cycle;
        cycle.Init(n);
        ASSERT_EQ(cycle.last, n - 1);
        ASSERT_TRUE(cycle.current >= 0 && cycle.current < n);
        // The index chosen by Init counts as the last one too, so the first Next must already
        // differ from it.
        int previous = cycle.current;
        bool seen[100] = {};
        for (int i = 0; i < 1000; ++i) {
            const int next = cycle.Next();
            ASSERT_TRUE(next >= 0 && next < n) << next;
            ASSERT_NE(next, previous);
            seen[next] = true;
            previous = next;
        }
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(seen[i]) << "n " << n << " index " << i;
    }
}

TEST(m3dRAND_CYCLE, SmallCountsAreFixedOrAlternate)
{
    m3dRAND_CYCLE two;
    two.Init(2);
    const int start = two.current;
    // Read after Init, so the comparison covers the six calls of Next alone: alternating needs no
    // random number.
    const uint32_t state = m3dGlobalRand().state;
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(two.Next(), (start + i) % 2);
    EXPECT_EQ(m3dGlobalRand().state, state);

    // Counts below 1 behave like 1. The state was read before these Init calls, so they must not
    // draw either.
    for (int n : {-3, 0, 1}) {
        m3dRAND_CYCLE one;
        one.Init(n);
        EXPECT_EQ(one.Next(), 0);
        EXPECT_EQ(one.Next(), 0);
    }
    EXPECT_EQ(m3dGlobalRand().state, state);
}

TEST(m3dHashPos, KnownValuesCellsAndPeriod)
{
    // Literal results pin the hash itself: anything placed by position would move if they changed.
    EXPECT_EQ(m3dHashPos({1.23f, -4.56f, 7.89f}, 12345), 298831474u);
    EXPECT_EQ(m3dHashPos({0.35f, 0.0f, 0.0f}, 1), 1816826u);
    // The cell index is scaled in single precision, so 100.35 is not quite 0.35's cell again.
    EXPECT_EQ(m3dHashPos({100.35f, 0.0f, 0.0f}, 1), 1816839u);

    // Constant within a 0.1-unit cell.
    EXPECT_EQ(m3dHashPos({1.23f, -4.56f, 7.89f}, 99), m3dHashPos({1.27f, -4.51f, 7.81f}, 99));
    EXPECT_EQ(m3dHashPos({0.05f, 0.05f, 0.05f}, 99), m3dHashPos({0.0f, 0.0f, 0.0f}, 99));
    // The 100-unit period, on each side of zero, for cells whose place in
    // the period rounds alike in single precision (about a quarter of them).
    EXPECT_EQ(m3dHashPos({0.05f, 25.05f, 12.55f}, 99), m3dHashPos({100.05f, 125.05f, 112.55f}, 99));
    EXPECT_EQ(m3dHashPos({-99.95f, -94.95f, 0.05f}, 99), m3dHashPos({-199.95f, -194.95f, 200.05f}, 99));
    EXPECT_NE(m3dHashPos({2.5f, 0.0f, 0.0f}, 99), m3dHashPos({3.5f, 0.0f, 0.0f}, 99));

    // Seed 0 gives 0; out-of-range and non-finite coordinates are cell 0.
    EXPECT_EQ(m3dHashPos({1.23f, -4.56f, 7.89f}, 0), 0u);
    // 3e9 would be cell 3e10, which no 32-bit int holds. Converting such a value or NaN to int is
    // undefined in C++, so it has to be caught first.
    EXPECT_EQ(m3dHashPos({3e9f, -INFINITY, NAN}, 12345), m3dHashPos(m3dVZero, 12345));
}

TEST(m3dHashPos, DrawsAtAPointStayInRange)
{
    for (int i = 0; i < 400; ++i) {
        // The points run through both signs of x, and through large positive y and negative z.
        const m3dV p = {i * 0.37f - 50.0f, i * 1.91f, -i * 0.73f};
        const uint32_t n = m3dRandomIntAt(p, 10, 20, 777);
        // Both bounds belong to the range, which is why 3 to 3 below is valid and gives 3.
        ASSERT_TRUE(n >= 10 && n <= 20) << n;
        // A range wider than 32-bit products allow.
        const uint32_t wide = m3dRandomIntAt(p, 5, 4000000000u, 777);
        ASSERT_TRUE(wide >= 5 && wide <= 4000000000u) << wide;
        EXPECT_EQ(m3dRandomIntAt(p, 3, 3, 777), 3u);

        const float f = m3dRandomFloatAt(p, 777, -1.0f, 3.0f);
        ASSERT_TRUE(f >= -1.0f && f <= 3.0f) << f;

        m3dV dir, again;
        m3dRandomDirAt(p, dir, 777);
        // The second call must repeat the first, as no state moves between them.
        m3dRandomDirAt(p, again, 777);
        ASSERT_NEAR(dir.Length(), 1.0f, 1e-5f);
        ASSERT_TRUE(m3dV::IsNear(dir, again, 1e-9f));

        const m3dV axis = {0.0f, 1.0f, 0.0f};
        m3dV cone;
        m3dRandomDirInConeAt(p, axis, 20.0f, cone, 777);
        ASSERT_NEAR(cone.Length(), 1.0f, 1e-5f);
        ASSERT_LE(Degrees(cone, axis), 20.01f);
    }
    // The range holds 0x8000 values, a power of two, so the result is the low 15 bits of the hash
    // pinned in the test above: 20082.
    EXPECT_EQ(m3dRandomIntAt({1.23f, -4.56f, 7.89f}, 0, 0x7fff, 12345), 298831474u & 0x7fffu);
    // The seed comes before the bounds here, but after them in m3dRandomIntAt. Seed 0 hashes to 0,
    // which maps to the lower bound.
    EXPECT_EQ(m3dRandomFloatAt({1.0f, 2.0f, 3.0f}, 0, 4.0f, 9.0f), 4.0f);

    m3dV out = {1.0f, 1.0f, 1.0f};
    // A zero axis writes the zero vector, matching NextDirInCone.
    m3dRandomDirInConeAt({1.0f, 2.0f, 3.0f}, m3dVZero, 20.0f, out, 777);
    EXPECT_TRUE(m3dV::IsNear(out, m3dVZero, 1e-9f));
}
