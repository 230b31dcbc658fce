/*
 * Checks that m3dTRANSFORM, a quaternion rotation plus a position, agrees with its own inverse,
 * its matrix form and its composition with other transforms. The randomised tests draw transforms
 * and points from a locally seeded generator, push a point along two routes that must meet, and
 * compare within a tolerance. Fixed inputs cover what random ones would rarely hit: non-unit
 * rotations, thresholds and bit-exact copies. The tests share no state, so they can run in any
 * order.
 */
#include "engine/m3d/m3d_transform.h"

#include <cstring>

#include "engine/m3d/m3d_rand.h"

#include <gtest/gtest.h>

namespace {

// Multiplies p as a row vector, with the translation in row 3, and ignores column 3. Being written
// out by hand, it gives the matrix tests a result that does not depend on TransformPoint.
m3dV Through(const m3dMATR& M, const m3dV& p)
{
    return {p.x * M.m[0][0] + p.y * M.m[1][0] + p.z * M.m[2][0] + M.m[3][0],
            p.x * M.m[0][1] + p.y * M.m[1][1] + p.z * M.m[2][1] + M.m[3][1],
            p.x * M.m[0][2] + p.y * M.m[1][2] + p.z * M.m[2][2] + M.m[3][2]};
}

void ExpectNearV(const m3dV& got, const m3dV& want, float eps, const char* what)
{
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.z, want.z, eps) << what;
}

// The order of the draws matters: moving one changes every later transform and point for the same
// seed.
m3dTRANSFORM RandomTransform(m3dRAND& rng)
{
    m3dV axis = {rng.NextFloatSym(1.0f), rng.NextFloatSym(1.0f), rng.NextFloatSym(1.0f)};
    axis.NormalizeOrUp();
    m3dTRANSFORM t;
    t.position = {rng.NextFloatSym(100.0f), rng.NextFloatSym(100.0f), rng.NextFloatSym(100.0f)};
    t.rotation.SetAxisAngleDeg(rng.NextFloatSym(180.0f), axis);
    return t;
}

m3dV RandomPoint(m3dRAND& rng) { return {rng.NextFloatSym(50.0f), rng.NextFloatSym(50.0f), rng.NextFloatSym(50.0f)}; }

}   // namespace

TEST(m3dTransform, InverseBringsPointsBack)
{
    m3dRAND rng;
    rng.state = 7;
    for (int i = 0; i < 200; ++i) {
        m3dTRANSFORM t = RandomTransform(rng), inv;
        t.GetInverse(inv);
        m3dV p = RandomPoint(rng), q;
        t.TransformPoint(p, q);
        inv.TransformPoint(q);
        ExpectNearV(q, p, 1e-3f, "round trip");
    }
    // A rotation that is not unit length is normalised before it is inverted.
    m3dTRANSFORM t;
    // Normalising turns w = 2 into 1, leaving no turn, so the inverse position is just the negated
    // one.
    t.Set({1, 2, 3}, {2, 0, 0, 0});
    t.Invert();
    ExpectNearV(t.position, {-1, -2, -3}, 1e-6f, "scaled identity");
}

TEST(m3dTransform, MatchesItsMatrix)
{
    m3dRAND rng;
    rng.state = 11;
    for (int i = 0; i < 50; ++i) {
        m3dTRANSFORM t = RandomTransform(rng);
        m3dMATR M;
        t.ToMatrix(M);
        m3dV p = RandomPoint(rng), q;
        t.TransformPoint(p, q);
        ExpectNearV(Through(M, p), q, 1e-3f, "ToMatrix");

        // Back from a matrix whose axes are scaled: the scale is divided out.
        m3dMATR scaled = M;
        // Only the 3x3 part is scaled; row 3 keeps the position, so the recovered transform must
        // still send p to the same place.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                scaled.m[r][c] *= 3.0f;
        m3dTRANSFORM back;
        back.SetFromMatrix(scaled);
        back.TransformPoint(p, q);
        ExpectNearV(Through(M, p), q, 1e-3f, "SetFromMatrix");

        m3dMATR applied = scaled;
        t.ApplyToMatrix(applied, 0);   // rotation replaced, scale dropped, position set
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(applied.m[r][c], M.m[r][c], 1e-5f) << r << c;
    }
}

TEST(m3dTransform, PlaceMatrixAddsThePositionAlongTheWorldAxes)
{
    m3dTRANSFORM t;
    t.position = {1, 2, 3};
    t.rotation.SetAxisAngleDeg(90.0f, {0, 1, 0});
    m3dMATR M;
    M.SetIdentity();
    M.m[0][0] = M.m[1][1] = M.m[2][2] = 2.0f;   // scaled: the scale is dropped
    M.Translate(10, 0, 0, 0);
    // The expected translation is 10 + 1, 2, 3. Had the position been turned by the 90 degrees
    // about y first, its x and z parts would have changed places.
    t.PlaceMatrix(M);
    m3dMATR want;
    t.ToMatrix(want);
    want.Translate(11, 2, 3, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(M.m[r][c], want.m[r][c], 1e-5f) << r << c;
}

TEST(m3dTransform, ConjugateChangesFrame)
{
    m3dRAND rng;
    rng.state = 3;
    for (int i = 0; i < 100; ++i) {
        m3dTRANSFORM outer = RandomTransform(rng), inner = RandomTransform(rng), inv, out;
        outer.GetInverse(inv);
        outer.Conjugate(inner, out);
        m3dV p = RandomPoint(rng), want = p, got;
        // Applied right to left: undo outer, apply inner, then reapply outer.
        inv.TransformPoint(want);
        inner.TransformPoint(want);
        outer.TransformPoint(want);
        out.TransformPoint(p, got);
        ExpectNearV(got, want, 2e-3f, "outer . inner . outer^-1");

        m3dTRANSFORM inPlace = inner;
        outer.ConjugateInPlace(inPlace);
        // Compares bits, not values, so both forms must perform the same arithmetic in the same
        // order.
        EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof out), 0);
    }
}

TEST(m3dTransform, ConjugateByTheIdentityCopies)
{
    m3dTRANSFORM a;
    // The squared length is 0.09 + 0.25 + 0.01 + 0.64 = 0.99, so normalising would alter the
    // rotation, and adding even 5e-7 to z would swallow 1e-30.
    a.Set({1.1f, -2.3f, 1e-30f}, {0.3f, 0.5f, -0.1f, 0.8f});   // not unit: any arithmetic would show
    m3dTRANSFORM outers[2];
    outers[0].SetIdentity();
    outers[1].SetIdentity();
    outers[1].position.x = 5e-7f;   // the identity within 1e-6
    for (const auto& outer : outers) {
        m3dTRANSFORM out;
        // The fill pattern exposes any byte that Conjugate leaves unwritten.
        std::memset(&out, 0xab, sizeof out);
        outer.Conjugate(a, out);
        EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0);
    }
}

TEST(m3dTransform, RelativePlacement)
{
    m3dTRANSFORM a, b, rel;
    // Set comes first because it writes both parts; the empty rotation is replaced on the next
    // line.
    a.Set({1, 0, 0}, {});
    a.rotation.SetAxisAngleDeg(30.0f, {0, 0, 1});
    b.Set({4, 4, 0}, {});
    b.rotation.SetAxisAngleDeg(100.0f, {0, 0, 1});
    // Position is (4,4,0) - (1,0,0) = (3,4,0), and the turn is 100 - 30 = 70 degrees. Expressed in
    // a's turned axes, the position would be about (4.6, 1.96, 0) instead.
    rel.SetRelative(a, b);
    ExpectNearV(rel.position, {3, 4, 0}, 1e-6f, "the difference, not rotated");
    m3dQUAT want;
    want.SetAxisAngleDeg(70.0f, {0, 0, 1});
    EXPECT_TRUE(m3dQUAT::IsNear(rel.rotation, want, 1e-5f));
}

TEST(m3dTransform, IdentityAndNearness)
{
    struct {
        m3dV position;
        m3dQUAT rotation;
        bool identity;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0, 0}, true},
        {{0, 0, 0}, {-1, 0, 0, 0}, true},   // the same turn
        {{0, 9e-7f, 0}, {1, 0, 0, 0}, true},
        {{0, 1e-6f, 0}, {1, 0, 0, 0}, false},   // strict
        {{0, 0, 0}, {0.7071068f, 0, 0.7071068f, 0}, false},
    };
    for (const auto& c : cases) {
        m3dTRANSFORM t;
        t.Set(c.position, c.rotation);
        EXPECT_EQ(t.IsIdentity(1e-6f), c.identity) << c.position.y << " " << c.rotation.w;
    }
    m3dTRANSFORM a, b;
    a.SetIdentity();
    b = a;
    b.position.z = 0.05f;
    EXPECT_TRUE(m3dTRANSFORM::IsNear(a, b, 0.1f));
    // The difference equals the tolerance exactly, which does not count as near.
    EXPECT_FALSE(m3dTRANSFORM::IsNear(a, b, 0.05f));
    b = a;
    // As a float, 1 - 0.95 lands just above 0.05, so this rotation is out of tolerance although
    // the positions match.
    b.rotation.w = 0.95f;
    EXPECT_FALSE(m3dTRANSFORM::IsNear(a, b, 0.05f));
}
