// The sphere cast against an oriented box.
#include "engine/physkit/phys_obox_cast.h"

#include <gtest/gtest.h>

#include "engine/m3d/m3d_obox.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

m3dOBOX UnitBoxAt(const m3dV& corner)
{
    m3dOBOX box;
    box.corner = corner;
    box.axis[0] = m3dV{1, 0, 0};
    box.axis[1] = m3dV{0, 1, 0};
    box.axis[2] = m3dV{0, 0, 1};
    box.size[0] = box.size[1] = box.size[2] = 1.0f;
    return box;
}

TEST(SphereCastOBox, HitsMissesAndStartsInContact)
{
    const m3dOBOX box = UnitBoxAt(m3dV{0, 0, 0});
    const float tol = 0.01f;
    m3dV hit{};
    // Along +x at the box's middle height: touches face x = 0.
    ASSERT_TRUE(physSphereCastOBox(m3dV{-3.0f, 0.5f, 0.5f}, 0.5f, m3dV{1, 0, 0}, 5.0f, box, hit));
    EXPECT_NEAR(hit.x, 0.0f, tol);
    EXPECT_NEAR(hit.y, 0.5f, tol);
    EXPECT_NEAR(hit.z, 0.5f, tol);
    // Too short, or passing beside.
    EXPECT_FALSE(physSphereCastOBox(m3dV{-3.0f, 0.5f, 0.5f}, 0.5f, m3dV{1, 0, 0}, 2.0f, box, hit));
    EXPECT_FALSE(physSphereCastOBox(m3dV{-3.0f, 2.0f, 0.5f}, 0.5f, m3dV{1, 0, 0}, 5.0f, box, hit));
    // Starting in contact: the nearest box point at once.
    ASSERT_TRUE(physSphereCastOBox(m3dV{1.2f, 0.5f, 0.5f}, 0.5f, m3dV{1, 0, 0}, 5.0f, box, hit));
    EXPECT_NEAR(hit.x, 1.0f, 1e-5f);
    // A turned box: 45 degrees about y, corner at the origin.
    m3dOBOX turned = UnitBoxAt(m3dV{0, 0, 0});
    const float h = 0.70710678f;
    turned.axis[0] = m3dV{h, 0, -h};
    turned.axis[2] = m3dV{h, 0, h};
    ASSERT_TRUE(physSphereCastOBox(m3dV{-3.0f, 0.5f, 0.0f}, 0.25f, m3dV{1, 0, 0}, 5.0f, turned, hit));
    EXPECT_NEAR(hit.x, 0.0f, tol);
    EXPECT_NEAR(hit.z, 0.0f, tol);
}

// The physics system's sweep slot is the same cast: a sphere of radius 0.5
// from the origin along +x toward a unit box whose near face is x = 3.
TEST(SphereCastOBox, SystemSweepTouchesTheNearFace)
{
    physSYSTEM_HK system;
    const m3dOBOX box = UnitBoxAt(m3dV{3.0f, -0.5f, -0.5f});
    m3dV hit{};
    ASSERT_EQ(system.SweepSphereBox(m3dV{0, 0, 0}, 0.5f, m3dV{1, 0, 0}, 10.0f, box, hit), 1);
    EXPECT_NEAR(hit.x, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-4f);
    EXPECT_EQ(system.SweepSphereBox(m3dV{0, 2, 0}, 0.5f, m3dV{1, 0, 0}, 10.0f, box, hit), 0);
    EXPECT_EQ(system.SweepSphereBox(m3dV{0, 0, 0}, 0.5f, m3dV{1, 0, 0}, 2.0f, box, hit), 0);
}

}   // namespace
