#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"

#include <gtest/gtest.h>

static m3dOBOX WorldBox(const m3dV& corner, float sx, float sy, float sz)
{
    return {corner, {m3dAXIS_X, m3dAXIS_Y, m3dAXIS_Z}, {sx, sy, sz}};
}

// A box of the given sizes turned by q about its centre c.
static m3dOBOX TurnedBox(const m3dQUAT& q, const m3dV& c, const m3dV& sizes)
{
    m3dMATR M;
    q.ToMatrix(M);
    m3dOBOX b;
    for (int i = 0; i < 3; ++i)
        b.axis[i] = {M.m[i][0], M.m[i][1], M.m[i][2]};
    b.size[0] = sizes.x;
    b.size[1] = sizes.y;
    b.size[2] = sizes.z;
    b.corner = c - b.axis[0] * (sizes.x * 0.5f) - b.axis[1] * (sizes.y * 0.5f) - b.axis[2] * (sizes.z * 0.5f);
    return b;
}

// Whether some edge of a reaches into b: clipped in b's own frame, where b
// is the box {0, sizes}.
static bool SomeEdgeReaches(const m3dOBOX& a, const m3dOBOX& b)
{
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    m3dV c[8];
    for (int k = 0; k < 8; ++k) {
        float u = (k == 1 || k == 2 || k == 5 || k == 6) ? a.size[0] : 0.0f;
        float v = (k == 2 || k == 3 || k == 6 || k == 7) ? a.size[1] : 0.0f;
        float w = k >= 4 ? a.size[2] : 0.0f;
        m3dV p = a.corner + a.axis[0] * u + a.axis[1] * v + a.axis[2] * w - b.corner;
        c[k] = {m3dV::Dot(p, b.axis[0]), m3dV::Dot(p, b.axis[1]), m3dV::Dot(p, b.axis[2])};
    }
    const m3dBOX local = {{0, 0, 0}, {b.size[0], b.size[1], b.size[2]}};
    for (const auto& e : kEdges) {
        m3dV oa, ob;
        if (local.ClipSegment(c[e[0]], c[e[1]], oa, ob))
            return true;
    }
    return false;
}

TEST(m3dOBOX, IntersectsTouchingAndApart)
{
    const m3dOBOX a = WorldBox({0, 0, 0}, 1, 1, 1);
    struct {
        m3dV corner;
        bool hit;
    } cases[] = {
        {{1, 0, 0}, true},   // touching faces
        {{1.01f, 0, 0}, false},     {{0, -1, 0}, true}, {{0, 0, 1.01f}, false},
        {{0.5f, 0.5f, 0.5f}, true}, {{1, 1, 1}, true},   // touching corners
    };
    for (const auto& c : cases) {
        const m3dOBOX b = WorldBox(c.corner, 1, 1, 1);
        EXPECT_EQ(a.Intersects(b), c.hit) << c.corner.x << "," << c.corner.y << "," << c.corner.z;
        EXPECT_EQ(b.Intersects(a), c.hit);
    }
    // A box inside a larger one.
    EXPECT_TRUE(WorldBox({-5, -5, -5}, 10, 10, 10).Intersects(a));
}

TEST(m3dOBOX, IntersectsFindsAnEdgeAxisSeparation)
{
    // Two rods crossing one above the other: only the cross product of their
    // long axes separates them.
    m3dQUAT qa, qb;
    qa.SetAxisAngleDeg(30.0f, m3dV{1, 1, 0}.NormalizeOrUp());
    qb.SetAxisAngleDeg(70.0f, m3dV{0, 1, 1}.NormalizeOrUp());
    const m3dOBOX a = TurnedBox(qa, {0, 0, 0}, {6, 0.2f, 0.2f});
    m3dOBOX b = TurnedBox(qb, {0, 0, 0}, {0.2f, 0.2f, 6});
    m3dV n = m3dV::Cross(a.axis[0], b.axis[2]);
    n.NormalizeOrUp();
    b.corner += n * 0.4f;
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_FALSE(SomeEdgeReaches(a, b) || SomeEdgeReaches(b, a));
    b.corner -= n * 0.25f;
    EXPECT_TRUE(a.Intersects(b));
}

TEST(m3dOBOX, IntersectsAgreesWithEdgeClippingOnRandomBoxes)
{
    // Convex boxes meet exactly when an edge of one reaches into the other.
    m3dRAND rnd;
    rnd.state = 1234;
    int hits = 0;
    for (int n = 0; n < 400; ++n) {
        m3dQUAT qa, qb;
        qa.SetAxisAngleDeg(rnd.NextFloatRange(5, 175),
                           m3dV{rnd.NextFloatSym(1), rnd.NextFloatSym(1), 0.3f}.NormalizeOrUp());
        qb.SetAxisAngleDeg(rnd.NextFloatRange(5, 175),
                           m3dV{0.2f, rnd.NextFloatSym(1), rnd.NextFloatSym(1)}.NormalizeOrUp());
        const m3dOBOX a = TurnedBox(
            qa, {0, 0, 0}, {rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3)});
        const m3dOBOX b =
            TurnedBox(qb, {rnd.NextFloatSym(3), rnd.NextFloatSym(3), rnd.NextFloatSym(3)},
                      {rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3), rnd.NextFloatRange(0.2f, 3)});
        const bool expect = SomeEdgeReaches(a, b) || SomeEdgeReaches(b, a);
        hits += expect;
        EXPECT_EQ(a.Intersects(b), expect) << "case " << n;
    }
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);
}
