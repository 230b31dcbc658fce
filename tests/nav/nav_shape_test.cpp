// Node shapes: the conversions and the object-bound flag they keep, values,
// compound clones, Repair and the names of placements without one.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_shape.h"
#include "tests/nav/nav_test_support.h"

namespace {

// Checks node shapes in two ways: conversions go through navNODE::ConvertShape, which hands the
// node's shape and the node to a function and leaves the result in the node, while the other tests
// build a shape directly and call it. The converted nodes show what a change of kind carries over:
// the value, the name, the centre and navNODE_OBJECT_BOUND. The direct tests pin the answers at
// the edges, such as a tiny value, a scale of zero, a missing name or a zero direction.
m3dMATR Translation(float x, float y, float z)
{
    m3dMATR m;
    m.SetTranslation(x, y, z);
    return m;
}

TEST(NavShape, ToFixedValueKeepsTheValueAndClearsTheObjectFlag)
{
    navNODE node{dsSTRING("cover")};
    node.SetMatrixAtCenter({1.0f, 2.0f, 3.0f});
    node.ConvertShape(navShapeUpgradeToDir);
    ASSERT_EQ(node.GetShape()->GetKind(), navSHAPE_KIND_OBJECT_DIR);
    EXPECT_NE(node.flags & navNODE_OBJECT_BOUND, 0u);
    node.GetShape()->SetValue(2.5f);

    node.ConvertShape(navShapeToFixedValue);
    EXPECT_EQ(node.GetShape()->GetKind(), navSHAPE_KIND_FIXED_VALUE);
    EXPECT_TRUE(node.GetShape()->HasValue());
    EXPECT_EQ(node.GetShape()->GetValue(), 2.5f);
    EXPECT_EQ(node.flags & navNODE_OBJECT_BOUND, 0u);
    EXPECT_EQ(node.GetName(), dsSTRING("cover"));
    m3dV c;
    node.GetCenter(c);
    EXPECT_TRUE(nav_test::SameV(c, m3dV{1.0f, 2.0f, 3.0f}));

    node.ConvertShape(navShapeToFixed);
    EXPECT_EQ(node.GetShape()->GetKind(), navSHAPE_KIND_FIXED);
    EXPECT_FALSE(node.GetShape()->HasValue());
    // Back to an object shape from the fixed value: the value comes along.
    node.ConvertShape(navShapeAddValue);
    node.GetShape()->SetValue(4.0f);
    node.ConvertShape(navShapeBindToObject);
    EXPECT_EQ(node.GetShape()->GetKind(), navSHAPE_KIND_OBJECT_DIR);
    EXPECT_EQ(node.GetShape()->GetValue(), 4.0f);
}

TEST(NavShape, ConversionsThatKeepTheKindStillRefreshTheFlag)
{
    struct CASE {
        navSHAPE* (*upgrade)(navSHAPE*, navNODE&);
        navSHAPE* (*convert)(navSHAPE*, navNODE&);
        int32_t kind;
    };
    // A compound asked for a direction stays compound, and a shape with a direction asked to
    // become compound stays as it is: neither kind gives way to the other.
    const CASE cases[] = {
        {navShapeUpgradeToCompound, navShapeAddValue, navSHAPE_KIND_COMPOUND},
        {navShapeUpgradeToCompound, navShapeUpgradeToDir, navSHAPE_KIND_COMPOUND},
        {navShapeUpgradeToDir, navShapeUpgradeToCompound, navSHAPE_KIND_OBJECT_DIR},
        {navShapeBindToObject, navShapeBindToObject, navSHAPE_KIND_OBJECT},
    };
    for (const CASE& c : cases) {
        navNODE node;
        node.ConvertShape(c.upgrade);
        const navSHAPE* before = node.GetShape();
        // Zeroing the flags means that a set bit afterwards can come only from the second
        // conversion, even though that one keeps the shape.
        node.flags = 0;
        node.ConvertShape(c.convert);
        EXPECT_EQ(node.GetShape(), before) << c.kind;
        EXPECT_EQ(node.GetShape()->GetKind(), c.kind);
        EXPECT_NE(node.flags & navNODE_OBJECT_BOUND, 0u) << c.kind;
    }
}

TEST(NavShape, SetValueCountsOnlyAboveOneMillionth)
{
    navSHAPE_FIXED_VALUE shape(Translation(0, 0, 0), dsSTRING("v"), 1.0f);
    struct CASE {
        float value;
        bool has;
    };
    // The comparison is signed: -3 counts as no value although its magnitude is large. 1e-7 lies
    // under the limit and 2e-6 over it.
    for (const CASE& c : {CASE{0.0f, false}, CASE{1e-7f, false}, CASE{2e-6f, true}, CASE{-3.0f, false}}) {
        shape.SetValue(c.value);
        EXPECT_EQ(shape.HasValue(), c.has) << c.value;
    }
}

TEST(NavShape, CloningACompoundCopiesItsMembersButNotItsGraph)
{
    navSHAPE_COMPOUND shape(navSHAPE_OBJECT(dsSTRING("g"), Translation(0, 0, 0)));
    // The kind alone does not make IsCompound true: a shape of the compound kind with neither
    // members nor graph answers false.
    EXPECT_FALSE(shape.IsCompound());
    shape.AddMember(4);
    shape.AddMember(9);
    shape.SetGraph(new navGRAPH());
    ASSERT_TRUE(shape.HasOwnGraph());
    navSHAPE* clone = shape.Clone();
    EXPECT_EQ(clone->GetKind(), navSHAPE_KIND_COMPOUND);
    EXPECT_EQ(clone->MemberCount(), 2);
    EXPECT_EQ(clone->MemberId(1), 9);
    // Two members have the indices 0 and 1, so index 2 is one past the end and answers -1.
    EXPECT_EQ(clone->MemberId(2), -1);
    EXPECT_FALSE(clone->HasOwnGraph());
    navPATH path;
    EXPECT_FALSE(clone->FindPathInOwnGraph(0, nullptr, path));
    EXPECT_FALSE(shape.FindPathInOwnGraph(0, nullptr, path));   // a graph without nodes
    delete clone;
}

TEST(NavShape, RepairTakesTheScaleOut)
{
    struct CASE {
        float sx, sy, sz;
        float expectX;   // the x row's length afterwards
        bool identityRotation;
    };
    const CASE cases[] = {
        {2.0f, 2.0f, 2.0f, 1.0f, false},
        {1.0f, 1.0f, 1.0f, 1.0f, false},
        {3.0f, 0.0f, 1.0f, 1.0f, true},
    };
    for (const CASE& c : cases) {
        m3dMATR m;
        m.SetRotationYDeg(30.0f);
        // Each row of the rotation has length 1, so multiplying row 0 by sx makes sx its length;
        // with 2, Repair has to bring it from 2 back to 1. A y row of zeros has no direction left
        // to normalise, and that case expects an identity rotation instead.
        for (int k = 0; k < 3; ++k) {
            m.m[0][k] *= c.sx;
            m.m[1][k] *= c.sy;
            m.m[2][k] *= c.sz;
        }
        // Row 3 holds the position, which Repair must leave exactly as it was.
        m.m[3][0] = 5.0f;
        m.m[3][1] = 6.0f;
        m.m[3][2] = 7.0f;
        navSHAPE_FIXED shape(m, dsSTRING("r"));
        shape.Repair();
        m3dMATR out;
        shape.GetMatrix(out);
        float sx, sy, sz;
        out.GetScale(sx, sy, sz);
        EXPECT_NEAR(sx, c.expectX, 1e-5f) << c.sx << c.sy;
        EXPECT_NEAR(sy, 1.0f, 1e-5f);
        EXPECT_NEAR(sz, 1.0f, 1e-5f);
        EXPECT_EQ(out.m[3][0], 5.0f);
        EXPECT_EQ(out.m[3][2], 7.0f);
        if (c.identityRotation)
            EXPECT_EQ(out.m[0][0], 1.0f);
        else
            EXPECT_NEAR(out.m[0][0], std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
    }
}

TEST(NavShape, AnObjectShapeWithoutANameAnswersTrkErr)
{
    navSHAPE_OBJECT none{gsOBJ_PATH()};
    EXPECT_EQ(none.GetName(), dsSTRING(navSHAPE_NO_NAME));
    m3dMATR external;
    external.SetIdentity();
    gsOBJ_PATH path;
    // An external matrix gives the path a placement but no name, so the shape falls back to
    // navSHAPE_NO_NAME as an empty path does.
    path.SetExternalMatrix(&external);
    navSHAPE_OBJECT outside(path);
    EXPECT_EQ(outside.GetName(), dsSTRING(navSHAPE_NO_NAME));
    EXPECT_FALSE(outside.IsMovable());
    navSHAPE_OBJECT named(dsSTRING("wp"), Translation(1, 2, 3));
    EXPECT_EQ(named.GetName(), dsSTRING("wp"));
    EXPECT_TRUE(named.IsValid());
    EXPECT_TRUE(named.IsEnabled());
    EXPECT_FALSE(named.IsBroken());
    m3dV p;
    named.GetPosition(p);
    EXPECT_TRUE(nav_test::SameV(p, m3dV{1.0f, 2.0f, 3.0f}));
}

TEST(NavShape, TheCoverDirectionIsStoredNormalised)
{
    navSHAPE_OBJECT_DIR shape(navSHAPE_OBJECT(dsSTRING("d"), Translation(0, 0, 0)));
    // The length is 5, so the stored direction is (0.6, 0, 0.8).
    shape.SetDirection({3.0f, 0.0f, 4.0f});
    EXPECT_NEAR(shape.GetDirection().x, 0.6f, 1e-5f);
    EXPECT_NEAR(shape.GetDirection().z, 0.8f, 1e-5f);
    // A zero vector cannot be normalised; straight up is stored in its place.
    shape.SetDirection({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(nav_test::SameV(shape.GetDirection(), m3dV{0.0f, 1.0f, 0.0f}));
    shape.SetOwnerId(4);
    shape.ResetState();
    EXPECT_EQ(shape.GetOwnerId(), -1);
}

}   // namespace
