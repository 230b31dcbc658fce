// The game's registration list and its fixed order.
#include <gtest/gtest.h>

#include <string>

#include "game/app/dro_registration.h"

namespace {

TEST(droRegistration, TheGamesListRunsInItsFixedOrder)
{
    int count = 0;
    const wsREGISTRATION* list = droGetRegistrations(count);
    ASSERT_EQ(count, 33);
    EXPECT_EQ(std::string(list[0].name), "droRegisterAiBrains");
    EXPECT_EQ(std::string(list[11].name), "droRegisterNavAidManager");
    EXPECT_EQ(std::string(list[24].name), "droRegisterPhysicsCategories");
    EXPECT_EQ(std::string(list[32].name), "droRegisterProjectiles");
    EXPECT_TRUE(wsRunRegistrations(list, count));
}

}   // namespace
