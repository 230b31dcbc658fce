// Colour records on the 0..255 scale.
#include <gtest/gtest.h>

#include "engine/m3d/m3d_vector.h"

namespace {

// Values in range must come back exactly, fractions included: 254.5 and 0.25 are not rounded. The
// -0.0f case passes with either sign of zero, because the two compare equal.
TEST(M3dColor, ClampLimitsEachComponentToItsRange)
{
    struct Case {
        m3dCOLOR in, out;
    };
    const Case cases[] = {
        {{-3, 128, 300, 255}, {0, 128, 255, 255}},
        {{0, 255, 254.5f, 0.25f}, {0, 255, 254.5f, 0.25f}},
        {{-0.0f, 1e9f, -1e9f, 255.01f}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        m3dCOLOR color = c.in;
        color.Clamp();
        EXPECT_EQ(color.r, c.out.r);
        EXPECT_EQ(color.g, c.out.g);
        EXPECT_EQ(color.b, c.out.b);
        EXPECT_EQ(color.a, c.out.a);
    }
}

}   // namespace
