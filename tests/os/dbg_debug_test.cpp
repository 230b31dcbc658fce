/*
 * Checks which debug facilities do nothing and how the channel log behaves with and without a
 * sink. The sink is one process-wide function; the context passed with each line tells it where to
 * store the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/dbg_debug.h"
#include "engine/os/net_traffic_stats.h"

TEST(dbgDebug, InactiveFacilities)
{
    // The result is 0, not the 5 passed as the second argument.
    EXPECT_EQ(dbgGetSwitch("statistics/multiplayer/updates", 5), 0);
    dbgPrint("%s %d", "ignored", 1);
    netTRAFFIC_STATS* current = netTRAFFIC_STATS::GetCurrent();
    ASSERT_NE(current, nullptr);   // built during start-up
    current->Start();
    current->RecordPacket(3, 100);
}

namespace {

struct CHANNEL_LINES {
    std::vector<std::string> lines;
};

void CollectChannelLine(void* context, const char* channel, const char* line)
{
    static_cast<CHANNEL_LINES*>(context)->lines.push_back(std::string(channel) + ": " + line);
}

}   // namespace

TEST(dbgDebug, ChannelLogIsSilentUntilASinkIsInstalledAndCutsLongLines)
{
    CHANNEL_LINES got;
    dbgChannelLog(&got, "c", "dropped %d", 1);
    EXPECT_TRUE(got.lines.empty());

    dbgSetChannelLogSink(CollectChannelLine);
    dbgChannelLog(&got, "fio_cache/records", "%s, %i", "a.ps", 100);
    // 50 characters over the limit; the cut line keeps exactly dbgCHANNEL_LINE_MAX of them.
    std::string longText(dbgCHANNEL_LINE_MAX + 50, 'x');
    dbgChannelLog(&got, "long", "%s", longText.c_str());
    // Removed before the test ends, so later tests start without a sink.
    dbgSetChannelLogSink(nullptr);
    dbgChannelLog(&got, "c", "dropped again");

    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[0], "fio_cache/records: a.ps, 100");
    EXPECT_EQ(got.lines[1], "long: " + std::string(dbgCHANNEL_LINE_MAX, 'x'));
}
