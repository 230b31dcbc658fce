// Grass disturbances: handed to the installed sink as they come, to nobody
// without one, unusable ones refused.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/env/grs_disturb.h"

namespace {

// Keeps a disturbance by value so it can be checked after the call; the refusal test also uses it
// for its input.
struct SEEN {
    m3dV position;
    float radius;
};

// The context must be the address of a std::vector<SEEN>, since the cast from void* checks
// nothing.
void Record(void* context, const m3dV& position, float radius)
{
    static_cast<std::vector<SEEN>*>(context)->push_back(SEEN{position, radius});
}

TEST(GrsDisturb, TheSinkTakesEachDisturbanceAndNoneReachesAnUninstalledOne)
{
    std::vector<SEEN> seen;
    grsSetDisturberSink(&Record, &seen);
    grsAddDisturber(m3dV{1.0f, 2.0f, 3.0f}, 4.0f);
    grsAddDisturber(m3dV{5.0f, 0.0f, 0.0f}, 0.5f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(seen[0].position.y, 2.0f);
    EXPECT_FLOAT_EQ(seen[0].radius, 4.0f);
    EXPECT_FLOAT_EQ(seen[1].position.x, 5.0f);
    // The context stays valid here, so the unchanged size shows that the null function alone turns
    // delivery off.
    grsSetDisturberSink(nullptr, &seen);
    grsAddDisturber(m3dV{1.0f, 2.0f, 3.0f}, 4.0f);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(GrsDisturb, AnUnusableDisturbanceIsRefused)
{
    std::vector<SEEN> seen;
    grsSetDisturberSink(&Record, &seen);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case spoils one value only, so a refusal points to that value.
    const SEEN cases[] = {
        {{nan, 0, 0}, 1.0f}, {{0, inf, 0}, 1.0f}, {{0, 0, 0}, nan}, {{0, 0, 0}, 0.0f}, {{0, 0, 0}, -2.0f}};
    for (const SEEN& c : cases)
        grsAddDisturber(c.position, c.radius);
    EXPECT_TRUE(seen.empty());
    // The installed context points at the local vector, so it is removed before the vector goes
    // out of scope.
    grsSetDisturberSink(nullptr, nullptr);
}

}   // namespace
