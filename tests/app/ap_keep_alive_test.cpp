#include "app/ap_keep_alive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<float> gCalls;
void Record(float progress) { gCalls.push_back(progress); }
}  // namespace

TEST(KeepAlive, DoesNothingUntilAHookIsInstalled)
{
    apKEEP_ALIVE_HOOK old = apSetKeepAliveHook(nullptr);
    gCalls.clear();
    apKeepAliveDuringLoad(0.5f);  // no hook: nothing happens
    EXPECT_EQ(apSetKeepAliveHook(Record), nullptr);
    apKeepAliveDuringLoad(-1.0f);
    apKeepAliveDuringLoad(0.25f);
    EXPECT_EQ(gCalls, (std::vector<float>{-1.0f, 0.25f}));
    EXPECT_EQ(apSetKeepAliveHook(old), Record);
}
