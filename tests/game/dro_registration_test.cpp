// The game's registration list: its fixed order and the stop at the first
// failing registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dro_registration.h"

namespace {

std::vector<int> gRan;
template <int N, bool RESULT>
bool Step()
{
    gRan.push_back(N);
    return RESULT;
}

TEST(droRegistration, StopsAtTheFirstFailingRegistration)
{
    const droREGISTRATION list[] = {
        {"one", &Step<1, true>}, {"two", &Step<2, false>}, {"three", &Step<3, true>}};
    gRan.clear();
    EXPECT_FALSE(droRunRegistrations(list, 3));
    EXPECT_EQ(gRan, (std::vector<int>{1, 2}));
    EXPECT_TRUE(droRunRegistrations(list, 0));
}

TEST(droRegistration, TheGamesListRunsInItsFixedOrder)
{
    int count = 0;
    const droREGISTRATION* list = droGetRegistrations(count);
    ASSERT_EQ(count, 33);
    EXPECT_EQ(std::string(list[0].name), "droRegisterAiBrains");
    EXPECT_EQ(std::string(list[11].name), "droRegisterNavAidManager");
    EXPECT_EQ(std::string(list[24].name), "droRegisterPhysicsCategories");
    EXPECT_EQ(std::string(list[32].name), "droRegisterProjectiles");
    EXPECT_TRUE(droRunRegistrations(list, count));
}

} // namespace
