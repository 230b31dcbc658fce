/*
 * Each m3dQUAT operation is checked against a result reached by another route: the matrix product,
 * a plain turn about one axis, or sines worked in double precision. Turn builds most inputs and
 * expected values from degrees and an axis, and RandomTurn feeds it draws from a generator with a
 * fixed seed. Comparison has two strengths: IsNear also demands the sign of the four components,
 * while SameTurn accepts q and -q. Outputs are often prefilled with values no correct call would
 * give, so that a result left unwritten shows up.
 */
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The axis may have any length, because it is normalised here. RandomTurn and the Slerp test rely
// on that when they pass raw draws.
m3dQUAT Turn(float degrees, m3dV axis)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(degrees, axis.NormalizeOrUp());
    return q;
}

// q and -q are the same turn.
bool SameTurn(const m3dQUAT& a, const m3dQUAT& b, float eps)
{
    // Turn(350, Y) has w = cos 175 = -0.996 and Turn(-10, Y) has w = cos 5 = 0.996, though both
    // leave a body in the same place. The negated copy is what matches them.
    m3dQUAT neg = {-b.w, -b.x, -b.y, -b.z};
    return m3dQUAT::IsNear(a, b, eps) || m3dQUAT::IsNear(a, neg, eps);
}

// The generator is taken by reference, so successive calls give different turns. A braced list is
// evaluated left to right, which fixes which draw becomes x, y and z. The angle reaches 360 either
// way, so w can come out negative too.
m3dQUAT RandomTurn(m3dRAND& r)
{
    m3dV axis = {r.NextFloatSym(1), r.NextFloatSym(1), r.NextFloatSym(1)};
    return Turn(r.NextFloatSym(360), axis);
}

}   // namespace

TEST(m3dQUAT, ComponentArithmetic)
{
    const m3dQUAT a = {1, 2, 3, 4}, b = {0.5f, -1, 2, -3};
    m3dQUAT out;
    m3dQUAT::Add(a, b, out);
    EXPECT_TRUE(m3dQUAT::IsNear(out, {1.5f, 1, 5, 1}, 1e-6f));
    m3dQUAT::Sub(a, b, out);
    EXPECT_TRUE(m3dQUAT::IsNear(out, {0.5f, 3, 1, 7}, 1e-6f));
    // The factor applies to b alone: 1 + 2 * 0.5 = 2 for w and 4 + 2 * -3 = -2 for z.
    m3dQUAT::AddScaled(a, b, 2.0f, out);
    EXPECT_TRUE(m3dQUAT::IsNear(out, {2, 0, 7, -2}, 1e-6f));
    a.Scale(out, -0.5f);
    EXPECT_TRUE(m3dQUAT::IsNear(out, {-0.5f, -1, -1.5f, -2}, 1e-6f));
    // IsNear is strict.
    EXPECT_FALSE(m3dQUAT::IsNear({1, 0, 0, 0}, {1, 0, 0, 0}, 0.0f));

    m3dQUAT n;
    m3dQUAT{0, 3, 0, 4}.NormalizedCopy(n);
    EXPECT_TRUE(m3dQUAT::IsNear(n, {0, 0.6f, 0, 0.8f}, 1e-6f));
    m3dQUAT{0, 1e-7f, 0, 0}.NormalizedCopy(n);   // too short: copied as it is
    EXPECT_EQ(n.x, 1e-7f);
}

TEST(m3dQUAT, IsIdentity)
{
    // Either test is enough: w close to 1, or a vector part close to zero. The last row fails both
    // at the tolerance of 1e-6, since w is 0.01 away and y is 1e-5.
    struct {
        m3dQUAT q;
        bool identity;
    } cases[] = {
        {{1, 0, 0, 0}, true},
        {{-1, 0, 0, 0}, true},              // no vector part: the same turn
        {{1, 0.5f, 0, 0}, true},            // w alone is close enough
        {{0.9f, 1e-7f, -1e-7f, 0}, true},   // the vector part alone is
        {{0.7071f, 0, 0, 0.7071f}, false},
        {{0.99f, 0, 1e-5f, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.q.IsIdentity(1e-6f), c.identity) << c.q.w << " " << c.q.x << " " << c.q.y << " " << c.q.z;
}

TEST(m3dQUAT, ProductOrderMatchesMatrices)
{
    // Rotating by a * b rotates by b first: ToMatrix3(a * b) = ToMatrix3(b) * ToMatrix3(a).
    m3dRAND r;
    // A fixed seed makes a failure at a given i repeat on the next run.
    r.state = 7;
    for (int i = 0; i < 50; ++i) {
        m3dQUAT a = RandomTurn(r), b = RandomTurn(r), ab;
        m3dQUAT::Mul(a, b, ab);
        m3dMATR Ma, Mb, Mab, product;
        Ma.SetIdentity();
        Mb.SetIdentity();
        Mab.SetIdentity();
        a.ToMatrix(Ma);
        b.ToMatrix(Mb);
        ab.ToMatrix(Mab);
        // The factors stand in reverse order to the quaternion product. Vectors are rows here,
        // with the translation in row 3, so the left matrix acts first, and that must be b.
        m3dMATR::Mul(Mb, Ma, product);
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(Mab.m[row][c], product.m[row][c], 1e-5f) << i;

        // MulInPlace puts its argument on the right, so the result must be ab and not ba. It works
        // on a copy because a is still needed to judge RelativeTo.
        m3dQUAT inPlace = a;
        inPlace.MulInPlace(b);
        EXPECT_TRUE(m3dQUAT::IsNear(inPlace, ab, 1e-7f));

        // RelativeTo undoes the product; b is not changed on the way.
        m3dQUAT back, bCopy = b;
        // The inverse of b has to be applied on the right: (a * b) * b^-1 leaves a, while on the
        // left it would not cancel.
        m3dQUAT::RelativeTo(ab, b, back);
        EXPECT_TRUE(SameTurn(back, a, 1e-5f)) << i;
        EXPECT_EQ(std::memcmp(&bCopy, &b, sizeof b), 0);
    }
    // A positive turn about +Z carries +X towards +Y.
    m3dV v;
    Turn(90, {0, 0, 1}).Rotate({1, 0, 0}, v);
    EXPECT_TRUE(m3dV::IsNear(v, {0, 1, 0}, 1e-6f));
}

TEST(m3dQUAT, ConjugateExpressesATurnInAnotherFrame)
{
    // A turn about X seen from a frame turned 90 degrees about Z is a turn
    // about Y.
    m3dQUAT frame = Turn(90, {0, 0, 1}), r = Turn(40, {1, 0, 0}), out;
    // The result is frame * r * frame^-1, which keeps the 40 degrees and carries the axis through
    // the frame: +X turned 90 degrees about +Z is +Y.
    frame.Conjugate(r, out);
    EXPECT_TRUE(SameTurn(out, Turn(40, {0, 1, 0}), 1e-5f));
    // The argument r is overwritten here, not the object the method is called on.
    frame.ConjugateInPlace(r);
    EXPECT_TRUE(m3dQUAT::IsNear(r, out, 1e-7f));

    // By the identity: the argument bit for bit, even a non-unit one.
    const m3dQUAT odd = {3.0f, -0.0f, 1e-30f, 7.5f};
    m3dQUAT copy;
    m3dQUAT{1, 0, 0, 0}.Conjugate(odd, copy);
    // Bytes are compared because -0.0 == 0.0 holds for floats. Running the full product would add
    // zeros to y and could turn its -0.0 into +0.0.
    EXPECT_EQ(std::memcmp(&copy, &odd, sizeof odd), 0);
}

TEST(m3dQUAT, AxisAndEulerConstructors)
{
    EXPECT_TRUE(m3dQUAT::IsNear(m3dQUAT{}.SetRotationXDeg(60), m3dQUAT{}.SetAxisAngleDeg(60, m3dAXIS_X), 1e-7f));
    EXPECT_TRUE(m3dQUAT::IsNear(m3dQUAT{}.SetRotationYDeg(-20), m3dQUAT{}.SetAxisAngleDeg(-20, m3dAXIS_Y), 1e-7f));
    // At 200 degrees w is cos 100 = -0.174. IsNear does not forgive a flipped sign, so the setter
    // for one axis must agree with the general one beyond 180 degrees as well.
    EXPECT_TRUE(m3dQUAT::IsNear(m3dQUAT{}.SetRotationZDeg(200), m3dQUAT{}.SetAxisAngleDeg(200, m3dAXIS_Z), 1e-7f));

    const float ax = 20, ay = -35, az = 70;
    m3dQUAT x = Turn(ax, {1, 0, 0}), y = Turn(ay, {0, 1, 0}), z = Turn(az, {0, 0, 1}), t, expect;
    // Order 0 is x * y * z and order 1 is y * x * z. The rightmost factor acts first, so the Z
    // turn comes first in both and the order number swaps the other two.
    struct {
        int order;
        m3dQUAT first, second;
    } orders[] = {{0, x, y}, {1, y, x}};
    for (const auto& o : orders) {
        m3dQUAT q;
        q.SetEulerDeg(ax, ay, az, o.order);
        m3dQUAT::Mul(o.first, o.second, t);
        m3dQUAT::Mul(t, z, expect);
        EXPECT_TRUE(m3dQUAT::IsNear(q, expect, 1e-6f)) << o.order;
    }
    // An order other than 0 and 1 must leave the quaternion as it was, here shown with order 2.
    m3dQUAT untouched = {0.5f, 0.5f, 0.5f, 0.5f};
    untouched.SetEulerDeg(ax, ay, az, 2);
    EXPECT_TRUE(m3dQUAT::IsNear(untouched, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-9f));
}

TEST(m3dQUAT, EulerWithItsXTurnGivenIsTheSameBitForBit)
{
    struct CASE {
        float ax, ay, az;
        int order;
    };
    const CASE cases[] = {{20.0f, -35.0f, 70.0f, 0}, {20.0f, -35.0f, 70.0f, 1}, {-0.0f, 0.0f, 0.0f, 1},
                          {90.0f, 180.0f, -0.0f, 1}, {-89.5f, 359.0f, 0.0f, 0}, {45.0f, 10.0f, 5.0f, 2}};
    for (const CASE& c : cases) {
        // The case number is the distance from the start of the array, so c has to be a reference
        // into it and not a copy.
        SCOPED_TRACE(int(&c - cases));
        // Both start from the same filler. For order 2, where neither overload writes, the byte
        // comparison then still compares defined and equal values.
        m3dQUAT byAngle = {0.5f, 0.5f, 0.5f, 0.5f}, byTurn = byAngle, qx;
        byAngle.SetEulerDeg(c.ax, c.ay, c.az, c.order);
        byTurn.SetEulerDeg(qx.SetRotationXDeg(c.ax), c.ay, c.az, c.order);
        EXPECT_EQ(std::memcmp(&byAngle, &byTurn, sizeof byTurn), 0);
    }
}

TEST(m3dQUAT, SetArcFamily)
{
    const m3dV X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};
    m3dQUAT q;
    q.SetArc({2, 0, 0}, {0, 5, 0});   // lengths do not matter
    EXPECT_TRUE(m3dQUAT::IsNear(q, {0.7071068f, 0, 0, 0.7071068f}, 1e-6f));

    // No axis: zero vectors, opposite and parallel directions.
    struct {
        m3dV a, b;
    } noAxis[] = {{X, -1.0f * X}, {X, 3.0f * X}, {{0, 0, 0}, Y}, {X, {0, 0, 0}}};
    for (const auto& c : noAxis) {
        // s is refilled before each call, so an identity written by the previous call cannot pass
        // for the result of the next.
        m3dQUAT s = {0.1f, 0.2f, 0.3f, 0.4f};
        s.SetArc(c.a, c.b);
        EXPECT_TRUE(m3dQUAT::IsNear(s, {1, 0, 0, 0}, 1e-9f));
        s = {0.1f, 0.2f, 0.3f, 0.4f};
        // False reports that no axis could be found, yet the identity is still written. A caller
        // that ignores the return value gets no turn instead of a stale one.
        EXPECT_FALSE(s.SetArcScaled(c.a, c.b, 0.5f));
        EXPECT_TRUE(m3dQUAT::IsNear(s, {1, 0, 0, 0}, 1e-9f));
        s = {0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_FALSE(s.SetArcLimited(c.a, c.b, 10));
        EXPECT_TRUE(m3dQUAT::IsNear(s, {1, 0, 0, 0}, 1e-9f));
        s = {0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_FALSE(s.SetArcScaledLimited(c.a, c.b, 1, 10, 0));
        EXPECT_TRUE(m3dQUAT::IsNear(s, {1, 0, 0, 0}, 1e-9f));
    }

    // Turning X towards Y (90 degrees about +Z) with scale, limit and stop.
    struct {
        const char* what;
        float f, max, stop, degrees;
    } limited[] = {
        {"limited", 1, 60, 0, 60},        {"limited, stopping short", 1, 120, 10, 80},
        {"scaled", 0.5f, 120, 0, 45},     {"scaled beyond the full angle", 3, 1000, 0, 90},
        {"negative limit", 1, -30, 0, 0}, {"stop past the full angle", 1, 120, 100, 0},
    };
    for (const auto& c : limited) {
        ASSERT_TRUE(q.SetArcScaledLimited(X, Y, c.f, c.max, c.stop)) << c.what;
        EXPECT_TRUE(m3dQUAT::IsNear(q, Turn(c.degrees, Z), 1e-5f)) << c.what;
    }
    ASSERT_TRUE(q.SetArcScaled(X, Y, 0.5f));
    EXPECT_TRUE(m3dQUAT::IsNear(q, Turn(45, Z), 1e-5f));
    ASSERT_TRUE(q.SetArcLimited(X, Y, 30));
    EXPECT_TRUE(m3dQUAT::IsNear(q, Turn(30, Z), 1e-5f));
}

TEST(m3dQUAT, SetArcAroundAxis)
{
    const m3dV X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};
    m3dQUAT q;
    // From X to Y about -Z is a turn of -90 degrees about -Z.
    ASSERT_TRUE(q.SetArcAroundAxis(X, Y, -1.0f * Z, 1000));
    EXPECT_TRUE(SameTurn(q, Turn(-90, -1.0f * Z), 1e-5f));
    // Here a limit of -40 works as 40, unlike in SetArcScaledLimited, where -30 turns nothing.
    ASSERT_TRUE(q.SetArcAroundAxis(X, Y, Z, -40));   // the limit's magnitude counts
    EXPECT_TRUE(SameTurn(q, Turn(40, Z), 1e-5f));

    // With a zero axis these two return false and keep the old quaternion, whereas the SetArc
    // calls without an axis overwrite theirs with the identity.
    m3dQUAT keep = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_FALSE(keep.SetArcAroundAxis(X, Y, {0, 0, 0}, 10));
    EXPECT_FALSE(keep.SetArcAroundAxisScaled(X, Y, {0, 0, 0}, 1, 10, 0));
    EXPECT_TRUE(m3dQUAT::IsNear(keep, {0.1f, 0.2f, 0.3f, 0.4f}, 1e-9f));

    // The angle is signed about the given axis: from X to Y is +90 about Z and -90 about -Z. The
    // stop takes from its magnitude, so -90 with a stop of 25 gives -65, and a stop of 120 ends at
    // 0 without crossing to the other side.
    struct {
        const char* what;
        m3dV axis;
        float f, max, stop, degrees;
    } cases[] = {
        {"whole turn", Z, 1, 180, 0, 90},
        {"half of it", Z, 0.5f, 180, 0, 45},
        {"limited", Z, 1, 30, 0, 30},
        {"stopping short", Z, 1, 180, 25, 65},
        {"negative side, stopping short", -1.0f * Z, 1, 180, 25, -65},
        {"stop past the full angle", Z, 1, 180, 120, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(q.SetArcAroundAxisScaled(X, Y, c.axis, c.f, c.max, c.stop)) << c.what;
        m3dQUAT expect;
        expect.SetAxisAngleDeg(c.degrees, c.axis);
        EXPECT_TRUE(m3dQUAT::IsNear(q, expect, 1e-5f)) << c.what;
    }
}

TEST(m3dQUAT, AxisAngleReadBack)
{
    // Both outputs start with values other than the expected ones, proving that they are written
    // even when the call returns false. The identity has no axis, so unit y stands in.
    float degrees = -1;
    m3dV axis = {};
    const m3dQUAT identity = {1, 0, 0, 0};
    EXPECT_FALSE(identity.GetAxisAngleDeg(degrees, axis));
    EXPECT_EQ(degrees, 0.0f);
    EXPECT_TRUE(axis.x == 0 && axis.y == 1 && axis.z == 0);

    const m3dV dir = m3dV{1, -2, 2}.NormalizeOrUp();
    // 300 degrees must come back as 300 and not as -60 about the same axis, so the sign of w has
    // to be respected: it is cos 150 = -0.866.
    for (float angle : {10.0f, 90.0f, 179.0f, 300.0f}) {
        ASSERT_TRUE(Turn(angle, dir).GetAxisAngleDeg(degrees, axis)) << angle;
        EXPECT_NEAR(degrees, angle, 2e-3f);
        EXPECT_TRUE(m3dV::IsNear(axis, dir, 1e-4f)) << angle;
    }

    m3dQUAT q = Turn(80, dir);
    EXPECT_TRUE(q.ScaleAngle(0.25f));
    EXPECT_TRUE(m3dQUAT::IsNear(q, Turn(20, dir), 1e-5f));
    m3dQUAT id = {1, 0, 0, 0};
    EXPECT_FALSE(id.ScaleAngle(3));
    EXPECT_TRUE(m3dQUAT::IsNear(id, {1, 0, 0, 0}, 1e-6f));

    m3dQUAT out;
    // The angle of the product is scaled, not that of one factor: (30 + 60) * 2/3 = 60.
    EXPECT_TRUE(m3dQUAT::MulScaleAngle(Turn(30, dir), Turn(60, dir), 2.0f / 3.0f, out));
    EXPECT_TRUE(m3dQUAT::IsNear(out, Turn(60, dir), 1e-5f));
}

TEST(m3dQUAT, ToEulerDeg)
{
    // The result is stored by axis: x holds the turn about X, y about Y and z about Z. At 90
    // degrees about Z the X and Y turns act about the same line and cannot be told apart, so both
    // poles must report zero for them.
    struct {
        const char* what;
        m3dQUAT q;
        m3dV degrees;
    } cases[] = {
        {"90 about Z (north pole)", Turn(90, {0, 0, 1}), {0, 0, 90}},
        {"-90 about Z (south pole)", Turn(-90, {0, 0, 1}), {0, 0, -90}},
        {"30 about Y", Turn(30, {0, 1, 0}), {0, 30, 0}},
        {"-50 about X", Turn(-50, {1, 0, 0}), {-50, 0, 0}},
        {"40 about Z", Turn(40, {0, 0, 1}), {0, 0, 40}},
        {"not unit length", {0, 0, 3, 0}, {0, 180, 0}},
    };
    for (const auto& c : cases) {
        m3dV e;
        c.q.ToEulerDeg(e);
        EXPECT_TRUE(m3dV::IsNear(e, c.degrees, 1e-3f)) << c.what << ": " << e.x << " " << e.y << " " << e.z;
    }

    // A general turn reads back as heading, attitude and bank: Y, then Z, then X.
    m3dQUAT q, t;
    // The factors are written Y, Z, X, so X acts first. The result still lists them by axis, hence
    // {40, 25, -15}.
    m3dQUAT::Mul(Turn(25, {0, 1, 0}), Turn(-15, {0, 0, 1}), t);
    m3dQUAT::Mul(t, Turn(40, {1, 0, 0}), q);
    m3dV e;
    q.ToEulerDeg(e);
    EXPECT_TRUE(m3dV::IsNear(e, {40, 25, -15}, 1e-3f)) << e.x << " " << e.y << " " << e.z;
}

TEST(m3dQUAT, ApplyToMatrixKeepsPositionAndDropsScale)
{
    // The two turns have different axes and do not commute, otherwise modes 1 and 2 would give the
    // same matrix.
    const m3dQUAT q = Turn(90, {0, 0, 1}), own = Turn(90, {1, 0, 0});
    m3dMATR base;
    own.ToMatrix(base);
    base.Scale(2.0f, 3.0f, 4.0f, 1);
    base.Translate(5, 6, 7, 0);

    m3dQUAT qOwn, ownQ;
    m3dQUAT::Mul(q, own, qOwn);
    m3dQUAT::Mul(own, q, ownQ);
    // Mode 0 replaces the rotation with q, mode 1 applies q after the matrix's own rotation, and
    // mode 2 applies q before it.
    struct {
        int mode;
        m3dQUAT rotation;
    } cases[] = {{0, q}, {1, qOwn}, {2, ownQ}};
    for (const auto& c : cases) {
        m3dMATR M = base, expect;
        q.ApplyToMatrix(M, c.mode);
        c.rotation.ToMatrix(expect);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(M.m[row][col], expect.m[row][col], 1e-5f) << c.mode;
        // Exact comparison: the position must be carried over, not recomputed.
        EXPECT_EQ(M.m[3][0], 5.0f);
        EXPECT_EQ(M.m[3][1], 6.0f);
        EXPECT_EQ(M.m[3][2], 7.0f);
        EXPECT_EQ(M.m[3][3], 1.0f);
    }
    // An unknown mode leaves the matrix alone, its scale included.
    m3dMATR M = base;
    q.ApplyToMatrix(M, 3);
    EXPECT_EQ(std::memcmp(&M, &base, sizeof M), 0);
}

TEST(m3dQUAT, RotateTowards)
{
    const m3dV Y = {0, 1, 0};
    // The limit is the largest step in degrees: from 10 to 100 with 45 stops at 55, and with a
    // larger limit than needed the target itself is reached. ok is true in each row, even where
    // nothing is left to turn.
    struct {
        const char* what;
        m3dQUAT from, to;
        float max;
        m3dQUAT expect;
        bool ok;
    } cases[] = {
        {"from the identity, limited", {1, 0, 0, 0}, Turn(90, Y), 30, Turn(30, Y), true},
        {"from the identity, reached", {1, 0, 0, 0}, Turn(90, Y), 120, Turn(90, Y), true},
        {"to the identity", Turn(90, Y), {1, 0, 0, 0}, 30, Turn(60, Y), true},
        {"between two turns", Turn(10, Y), Turn(100, Y), 45, Turn(55, Y), true},
        {"both identity", {1, 0, 0, 0}, {1, 0, 0, 0}, 30, {1, 0, 0, 0}, true},
        {"already there", Turn(70, Y), Turn(70, Y), 30, Turn(70, Y), true},
        // -q is the same orientation as q: nothing left to turn.
        {"already there, negated", Turn(70, Y), Turn(-290, Y), 30, Turn(70, Y), true},
        // 340 degrees one way is 20 the other: take the short way round.
        {"the short way", Turn(10, Y), Turn(350, Y), 10, Turn(0, Y), true},
        {"negative limit turns nothing", Turn(10, Y), Turn(100, Y), -45, Turn(10, Y), true},
    };
    for (const auto& c : cases) {
        m3dQUAT out;
        EXPECT_EQ(m3dQUAT::RotateTowards(c.from, c.to, c.max, out), c.ok) << c.what;
        EXPECT_TRUE(SameTurn(out, c.expect, 1e-5f))
            << c.what << ": " << out.w << " " << out.x << " " << out.y << " " << out.z;

        m3dQUAT inPlace = c.from;
        inPlace.RotateTowardsInPlace(c.to, c.max);
        // Both forms must agree in sign too, so IsNear is used here and not SameTurn.
        EXPECT_TRUE(m3dQUAT::IsNear(inPlace, out, 1e-7f)) << c.what;
    }
}

// The weights come from a series below about 32 degrees between the two and
// from the sines above: both agree with the formula worked in double
// precision to float precision, across the change and at the ends.
TEST(m3dQUAT, SlerpMatchesTheSinesToFloatPrecision)
{
    m3dRAND r{29};
    float worst = 0.0f;
    for (int pair = 0; pair < 400; ++pair) {
        const m3dQUAT a = RandomTurn(r);
        m3dV axis = {r.NextFloatSym(1), r.NextFloatSym(1), r.NextFloatSym(1)};
        // Turns between the two from 0.001 to 359 degrees, many near the
        // series' limit (63.6 degrees of turn).
        const float degrees = pair < 100   ? 0.001f * float(pair + 1)
                              : pair < 200 ? 55.0f + 0.2f * float(pair - 100)
                                           : 0.9f * float(pair - 200);
        m3dQUAT b;
        // The turn is multiplied on the left, so it is exactly what separates b from a. The angle
        // between the two as four-component vectors is half of it: 63.6 degrees of turn is the
        // 31.8 at which the weights change.
        m3dQUAT::Mul(Turn(degrees, axis), a, b);
        if (pair % 3 == 0)
            b = {-b.w, -b.x, -b.y, -b.z};   // the shorter arc either way
        // The last two values lie outside 0 to 1, so extrapolation past either end is held to the
        // same precision.
        for (float t : {0.0f, 0.05f, 0.25f, 0.5f, 0.7f, 0.99f, 1.0f, -0.5f, 1.5f}) {
            m3dQUAT q;
            m3dQUAT::Slerp(a, b, t, q);
            double k = double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
            // A negative dot product means the arc to -b is shorter, so the reference flips b just
            // as Slerp has to.
            const double sign = k < 0.0 ? -1.0 : 1.0;
            // Rounded unit quaternions can give a dot product slightly above 1, for which acos
            // returns NaN.
            k = std::min(std::fabs(k), 1.0);
            // Linear weights stand in when the two nearly coincide: sin(theta) approaches zero
            // there, and at k = 1 the quotient would be 0 / 0.
            double s0 = 1.0 - t, s1 = t;
            if (1.0 - k > 1e-6) {
                const double theta = std::acos(k);
                s0 = std::sin((1.0 - t) * theta) / std::sin(theta);
                s1 = std::sin(t * theta) / std::sin(theta);
            }
            const double e[4] = {s0 * a.w + s1 * sign * b.w, s0 * a.x + s1 * sign * b.x, s0 * a.y + s1 * sign * b.y,
                                 s0 * a.z + s1 * sign * b.z};
            const float got[4] = {q.w, q.x, q.y, q.z};
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, float(std::fabs(got[c] - e[c])));
        }
    }
    // 5e-7 is about four float steps at 1.0. The bound covers the worst component over each pair
    // and each t.
    EXPECT_LT(worst, 5e-7f);
}
