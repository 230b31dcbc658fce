// The map from actor message ids to their listeners, and synchronous
// delivery.
#include <gtest/gtest.h>

#include <vector>

#include "actor/ac_bucket_map.h"
#include "actor/ia_object.h"

namespace {

struct ECHO final : iaOBJECT {
    int DefaultMessage(int32_t messageId, intptr_t first, intptr_t second) override
    {
        return static_cast<int>(messageId + first + second);
    }
};

std::vector<iaOBJECT*> Listeners(const acBUCKET_MAP& map, int32_t id)
{
    const dsVECTOR<iaOBJECT*>* list = map.Find(id);
    return list ? std::vector<iaOBJECT*>(list->begin(), list->end()) : std::vector<iaOBJECT*>();
}

TEST(acBucketMap, ListenersByIdInAddingOrderWithoutDuplicates)
{
    acBUCKET_MAP map;
    ECHO a, b, c;
    // Ids added out of order land in their own entries.
    EXPECT_TRUE(map.Add(1043, &a));
    EXPECT_TRUE(map.Add(5, &b));
    EXPECT_TRUE(map.Add(1037, &c));
    EXPECT_TRUE(map.Add(1043, &c));
    EXPECT_TRUE(map.Add(1043, &a));   // already there
    EXPECT_FALSE(map.Add(1043, nullptr));

    EXPECT_EQ(Listeners(map, 1043), (std::vector<iaOBJECT*>{&a, &c}));
    EXPECT_EQ(Listeners(map, 5), (std::vector<iaOBJECT*>{&b}));
    EXPECT_EQ(Listeners(map, 1037), (std::vector<iaOBJECT*>{&c}));
    EXPECT_EQ(map.Find(6), nullptr);
    EXPECT_EQ(map.Find(-1), nullptr);
    EXPECT_EQ(map.Find(2000), nullptr);

    EXPECT_TRUE(map.Remove(1043, &a));
    EXPECT_FALSE(map.Remove(1043, &a));
    EXPECT_FALSE(map.Remove(77, &a));
    EXPECT_EQ(Listeners(map, 1043), (std::vector<iaOBJECT*>{&c}));
    // The last listener takes its entry along; the neighbours stay.
    EXPECT_TRUE(map.Remove(5, &b));
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_EQ(Listeners(map, 1037), (std::vector<iaOBJECT*>{&c}));

    map.Clear();
    EXPECT_EQ(map.Find(1043), nullptr);
}

TEST(iaSendMessage, DeliversToTheHandlerAndAnswersItsResult)
{
    ECHO echo;
    iaOBJECT plain;
    EXPECT_EQ(iaSendMessage(&echo, 1000, 20, 3), 1023);
    EXPECT_EQ(iaSendMessage(&plain, 1000, 20, 3), 0);
    EXPECT_EQ(iaSendMessage(nullptr, 1000, 20, 3), 0);
}

} // namespace
