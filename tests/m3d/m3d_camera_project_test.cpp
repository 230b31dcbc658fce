/*
 * Projects points and polygons through a camera, then casts the image back onto the face's plane
 * and expects the starting points. The projection scales x and y by near / z, so depth is lost and
 * the unprojection needs the face as well as the image. The last test covers the move into camera
 * space and a small two-component helper.
 */
#include "engine/m3d/m3d_camera_project.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CgmCameraProject, PointsAndSafeProjection)
{
    m3dCAMERA camera;
    camera.SetNear(2.0f);
    m3dV2 out;
    // near / z = 2 / 4, so x 3 becomes 1.5 and y -4 becomes -2.
    cgmProjectPoint(camera, {3, -4, 4}, out);
    EXPECT_FLOAT_EQ(out.u, 1.5f);
    EXPECT_FLOAT_EQ(out.v, -2.0f);
    // At z = 0 x and y come out undivided, with a false result.
    EXPECT_FALSE(cgmProjectPointSafe(camera, {3, -4, 0}, out));
    EXPECT_EQ(out.u, 3.0f);
    EXPECT_EQ(out.v, -4.0f);
    EXPECT_TRUE(cgmProjectPointSafe(camera, {3, -4, 4}, out));
    EXPECT_FLOAT_EQ(out.u, 1.5f);
    EXPECT_FALSE(cgmProjectPointSafe(camera, {3, -4, -4}, out));   // behind: projected, reported
    EXPECT_FLOAT_EQ(out.u, -1.5f);
}

TEST(CgmCameraProject, UnprojectGivesTheFaceBack)
{
    m3dCAMERA camera;
    camera.SetNear(0.5f);
    // A tilted face in front of the camera, wound so its normal faces it.
    m3dPOLY face = {};
    face.count = 3;
    face.points[0] = {-1, -1, 5};
    face.points[1] = {0, 1, 6};
    face.points[2] = {1, -1, 4};
    m3dV n;
    face.GetNormal(n);
    // The eye is at the origin, so a negative dot product means the normal points back at it; the
    // unflipped call below depends on this.
    ASSERT_LT(m3dV::Dot(n, face.points[0]), 0.0f);

    m3dPOLY2 image;
    cgmProjectPoly(camera, face, image);
    m3dPOLY back;
    ASSERT_TRUE(cgmUnprojectPoly(camera, image, face, back, nullptr, false));
    ASSERT_EQ(back.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.points[i].x, face.points[i].x, 1e-4f);
        EXPECT_NEAR(back.points[i].y, face.points[i].y, 1e-4f);
        EXPECT_NEAR(back.points[i].z, face.points[i].z, 1e-4f);
    }

    // Seen from behind: a miss unless flipped.
    face.Reverse();
    // Reverse changes the point order, so the image is made again to keep its points paired with
    // the face's by index.
    cgmProjectPoly(camera, face, image);
    EXPECT_FALSE(cgmUnprojectPoly(camera, image, face, back, nullptr, false));
    EXPECT_TRUE(cgmUnprojectPoly(camera, image, face, back, nullptr, true));
    EXPECT_NEAR(back.points[0].z, face.points[0].z, 1e-4f);

    // Orthographic rays keep x and y.
    m3dPOLY2 flat;
    cgmPoly3ToPoly2XY(flat, face);
    EXPECT_TRUE(cgmUnprojectPolyOrtho(flat, face, back, nullptr, true));
    EXPECT_NEAR(back.points[1].z, face.points[1].z, 1e-4f);
    EXPECT_FALSE(cgmUnprojectPolyOrtho(flat, face, back, nullptr, false));

    // A count over the limit is refused, and back is left empty rather than with the previous
    // points.
    image.count = m3dPOLY_MAX_POINTS + 1;
    EXPECT_FALSE(cgmUnprojectPoly(camera, image, face, back, nullptr, true));
    EXPECT_EQ(back.count, 0);
}

TEST(CgmCameraProject, TransformIntoCameraSpace)
{
    m3dCAMERA camera;
    camera.SetPosition(0, 0, 10);   // looking along world -z
    m3dPOLY world = {};
    world.count = 1;
    world.points[0] = {0, 0, 4};
    m3dPOLY view;
    cgmTransformPoly(camera, world, view);
    ASSERT_EQ(view.count, 1);
    EXPECT_NEAR(view.points[0].z, 6.0f, 1e-4f);
    m3dV2 sum;
    cgmMulAddPair({1, 2}, {3, 4}, 0.5f, sum);
    EXPECT_FLOAT_EQ(sum.u, 2.5f);
    EXPECT_FLOAT_EQ(sum.v, 4.0f);
}

}   // namespace
