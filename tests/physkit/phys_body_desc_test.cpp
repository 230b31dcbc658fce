// The body description's levels: sizes and defaults.
#include "engine/physkit/phys_body_desc.h"

#include <gtest/gtest.h>

namespace {

// Takes the base level by reference, so the same checks run on the extended description and prove
// that it does not change the defaults it inherits.
void ExpectRigidDefaults(const physBODY_DESC& d)
{
    EXPECT_EQ(d.kind, 0x40);
    EXPECT_TRUE(d.IsValid());
    EXPECT_EQ(d.gravity, 10.0f);
    EXPECT_EQ(d.mass, 1.0f);
    EXPECT_EQ(d.value3, 1000.0f);
    EXPECT_EQ(d.value4, 100.0f);
    EXPECT_EQ(d.motionKind, 1);
    EXPECT_EQ(d.transform.m[0][0], 1.0f);
    EXPECT_EQ(d.transform.m[3][1], 0.0f);
    EXPECT_EQ(d.transform.m[3][3], 1.0f);
    EXPECT_EQ(d.inertia.x, 0.0f);
    // These values use -1 to mean that nobody has set them, which leaves 0 free as a real friction
    // or damping.
    for (float unset : {d.restitution, d.friction, d.linearDamping, d.angularDamping, d.value5, d.value6}) {
        EXPECT_EQ(unset, -1.0f);
        EXPECT_FALSE(physBODY_DESC::IsSet(unset));
    }
    EXPECT_EQ(d.flag0, 1);
}

TEST(PhysBodyDesc, LevelsReportTheirSizesAndKeepTheDefaultsBelow)
{
    const physBODY_DESC base;
    EXPECT_EQ(base.size, 48);
    ExpectRigidDefaults(base);
    const physBODY_DESC_EX extended;
    EXPECT_EQ(extended.size, 236);
    ExpectRigidDefaults(extended);
    EXPECT_EQ(extended.lifetime, -1.0f);
    EXPECT_EQ(extended.lifetimeSpread, -1.0f);
    EXPECT_EQ(extended.flag1, 1);
    EXPECT_EQ(extended.word6, 1);
    EXPECT_EQ(extended.word8, 0);
    // Being negative is not enough to count as unset: -1 is unset, while -0.01 and 0 are set.
    EXPECT_TRUE(physBODY_DESC::IsSet(-0.01f));
    EXPECT_TRUE(physBODY_DESC::IsSet(0.0f));
}

}   // namespace
