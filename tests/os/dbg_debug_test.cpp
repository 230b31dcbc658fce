#include <gtest/gtest.h>

#include "engine/os/dbg_debug.h"
#include "engine/os/net_traffic_stats.h"

TEST(dbgDebug, InactiveFacilities)
{
    EXPECT_EQ(dbgGetSwitch("statistics/multiplayer/updates", 5), 0);
    dbgPrint("%s %d", "ignored", 1);
    netTRAFFIC_STATS* current = netTRAFFIC_STATS::GetCurrent();
    ASSERT_NE(current, nullptr);   // built during start-up
    current->Start();
    current->RecordPacket(3, 100);
}
