// The relay's departures: excommunication by the host, and the loss of the
// host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mp/net_relay.h"
#include "tests/net/net_relay_test_net.h"

namespace {

using namespace net;
using namespace relaytest;

using LINES = std::vector<std::string>;

// Runs three linked relays, with relay 0 as host, through departures and compares the status lines
// they report. The first test expels slot 2 and follows the effect to the other relays, the closed
// link and the station id. The second takes B's paths to the host away in turn, or has the host
// close B's link with a reason. Checks come after Settle, which gives messages time to arrive.
TEST(RelayDepartures, TheHostExcommunicatesAClientEverywhere)
{
    RELAY_TEST_NET net(3);
    net.Settle();
    RELAY& host = *net.relays[0];
    // Both refused calls come first, so a departure they caused would show up as an extra status
    // line below.
    EXPECT_FALSE(net.relays[1]->Excommunicate(2, dsSTRID("BY_PLAYER_MANAGER"))) << "only the host decides";
    EXPECT_FALSE(host.Excommunicate(7, dsSTRID("BY_PLAYER_MANAGER"))) << "a free slot";
    ASSERT_TRUE(host.Excommunicate(2, dsSTRID("BY_SERVER_HELPER")));
    net.Settle();
    EXPECT_EQ(RelayStatusLines(host), (LINES{"4 2 BY_SERVER_HELPER"}));
    EXPECT_EQ(RelayStatusLines(*net.relays[1]), (LINES{"4 2 BY_SERVER_HELPER"}));
    EXPECT_EQ(RelayStatusLines(*net.relays[2]), (LINES{"5 -1 BY_SERVER_HELPER"}))
        << "the excommunicated client stops with the reason its link was closed with";
    EXPECT_FALSE(net.relays[2]->IsRunning());
    // Must be an ASSERT, since closed[0] on an empty list is undefined.
    ASSERT_FALSE(net.transports[0]->closed.empty());
    EXPECT_EQ(net.transports[0]->closed[0], std::make_pair(2, std::string("BY_SERVER_HELPER")));
    EXPECT_EQ(host.IsSlotJoined(2), -1);
    // Its station is refused from now on, and nothing waits for it.
    uint8_t station[16] = {};
    // The first byte of a station id is the machine number plus one, so 3 means relay 2.
    station[0] = 3;
    EXPECT_TRUE(host.IsExcommunicated(station));
    EXPECT_EQ(host.AttachLink(9, 5, station), -1);
    host.Send(0, RelayTestType(0), RelayNumber(1));
    net.Settle();
    EXPECT_EQ(RelayDrain(*net.relays[1]), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(host.GetKeptCount(), 0);
}

TEST(RelayDepartures, LosingTheHostStopsOnlyWithItsLastPath)
{
    // A null close means the link is cut without a reason; an empty b means B must keep running.
    struct CASE {
        const char* name;
        bool lastPath;       // every path to the host goes
        const char* close;   // the host closes B's link with this reason
        LINES b;             // B's events
    };
    const CASE cases[] = {
        {"a neighbour still links to the host", false, nullptr, {}},
        {"the last path to the host goes", true, nullptr, {"4 2 DEACTIVATED", "5 -1 LOST"}},
        {"the host disbands B's link", false, "disband_party", {"5 -1 disband_party"}},
    };
    for (const CASE& k : cases) {
        RELAY_TEST_NET net(3);
        net.Settle();
        // Reading takes the events out, so b lists only what the departure causes.
        for (auto& relay : net.relays)
            RelayStatusLines(*relay);
        if (k.close)
            net.Close(0, 1, k.close);
        else
            net.Cut(0, 1);
        net.Settle(50);
        if (k.lastPath) {
            // C now loses the host as well, which leaves B no way round.
            net.Cut(0, 2);
            // A stopped relay's links close.
            net.Close(2, 1, nullptr);
            net.Settle(50);
        }
        EXPECT_EQ(RelayStatusLines(*net.relays[1]), k.b) << k.name;
        EXPECT_EQ(net.relays[1]->IsRunning(), k.b.empty()) << k.name;
        if (!k.lastPath && !k.close) {
            EXPECT_EQ(net.relays[1]->GetClient(1)->routeVia, 2) << k.name << ": B reaches the host through C";
        }
    }
}

}   // namespace
