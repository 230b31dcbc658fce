/*
 * Checks LAN discovery between a host and a browser, both net::COMMAND_PROCESSOR_PC objects over
 * stations of one in-memory network. The browser broadcasts a request, the host answers in Think
 * with one announcement for its session and one for each player, and the browser's Think builds
 * its list of found sessions from them. The tests carry broadcasts across themselves: a station
 * records what it sent, and the fixture injects those bytes at the other station. That lets them
 * delay, alter or invent datagrams and then compare the drop counts by reason.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/net/net_lan_helper.h"
#include "engine/net/net_mem_physical.h"
#include "engine/online/gs_lan_sessions.h"

namespace {

constexpr uint16_t kLanTestPort = 41001;
constexpr uint32_t kLanTestBroadcast = 0x7FFFFFFFu;   // 127.255.255.255
constexpr uint32_t kLanHostAddress = 0x7F000001u;
constexpr uint32_t kLanBrowserAddress = 0x7F000002u;
// The datagrams carry 2 * this + 1 as their version: 0x1234 is 4660, so the version is 9321.
constexpr int32_t kLanCompatibility = 0x1234;

net::LAN_SETTINGS LanTestSettings(uint32_t bind)
{
    net::LAN_SETTINGS settings;
    settings.port = kLanTestPort;
    settings.broadcast = kLanTestBroadcast;
    settings.bindAddress = bind;
    return settings;
}

std::vector<uint8_t> LanBytes(const net::NET_STREAM& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

// A datagram header {version, time, type}.
net::NET_STREAM LanHeader(int32_t version, uint32_t type)
{
    net::NET_STREAM stream(-1);
    stream.Write(uint32_t(version), 32);
    // The time field; 77 is arbitrary, as no check here depends on it.
    stream.Write(77u, 32);
    stream.Write(type, 32);
    return stream;
}

// A host with one LAN session of three players, and a browser, on the
// in-memory network at 127.0.0.1 and 127.0.0.2; the network's clock is
// the layers' clock.
class LanDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsDataRuntimeInit();
        m_clock = m_network.InstallClock();
        m_hostStation = m_network.CreateStation(net::IP_PORT(kLanHostAddress, 0));
        m_browserStation = m_network.CreateStation(net::IP_PORT(kLanBrowserAddress, 0));
        m_host = std::make_unique<net::COMMAND_PROCESSOR_PC>(kLanCompatibility, LanTestSettings(kLanHostAddress));
        m_browser = std::make_unique<net::COMMAND_PROCESSOR_PC>(kLanCompatibility, LanTestSettings(kLanBrowserAddress));
        ASSERT_TRUE(m_host->OpenSocket(net::CreateLanSocketOver(*m_hostStation)));
        ASSERT_TRUE(m_browser->OpenSocket(net::CreateLanSocketOver(*m_browserStation)));
        net::LAN_SESSION_INFO session;
        session.description = "Crate yard";
        session.maxPlayers = 4;
        session.gameMode = "coop";
        session.gameMap = "demo";
        session.gameState = "playing";
        // Different from the default of 7777, so a test can tell an announced port from one filled
        // in.
        session.port = 7790;
        for (const char* name : {"ana", "bo", "cy"})
            session.players.push_back(net::LAN_PLAYER_INFO{dsSTRING("uid-") + name, dsSTRING("id-") + name, name});
        m_host->SetHostedSessions({session});
    }
    void TearDown() override
    {
        // The processors hold sockets that lie over the stations, so they have to go before the
        // stations are released.
        m_host.reset();
        m_browser.reset();
        m_hostStation->Release();
        m_browserStation->Release();
    }

    // Delivers what the host broadcast (since the last call) to the
    // browser, as the broadcast would.
    void CarryHostSends()
    {
        // The recorded packets went to the broadcast address; they are injected at the browser's
        // own address with the host as their source, because the browser takes the session's
        // address from the sender. Clearing the list afterwards keeps a second call from
        // delivering them again.
        for (const net::MEM_PHYSICAL::SENT& sent : m_hostStation->GetSent()) {
            EXPECT_EQ(sent.to, net::IP_PORT(kLanTestBroadcast, kLanTestPort));
            m_network.Inject(net::IP_PORT(kLanHostAddress, kLanTestPort),
                             net::IP_PORT(kLanBrowserAddress, kLanTestPort), sent.bytes.data(), int(sent.bytes.size()));
        }
        m_hostStation->ClearSent();
    }
    void ToHost(const std::vector<uint8_t>& bytes)
    {
        m_network.Inject(net::IP_PORT(kLanBrowserAddress, kLanTestPort), net::IP_PORT(kLanHostAddress, kLanTestPort),
                         bytes.data(), int(bytes.size()));
    }
    void ToBrowser(const std::vector<uint8_t>& bytes)
    {
        m_network.Inject(net::IP_PORT(kLanHostAddress, kLanTestPort), net::IP_PORT(kLanBrowserAddress, kLanTestPort),
                         bytes.data(), int(bytes.size()));
    }
    // The browser's request, as the host receives it.
    void CarryBrowserRequest()
    {
        // An ASSERT in a helper leaves just the helper, so the test itself goes on after a failure
        // here. If several requests were recorded, the last one is carried.
        ASSERT_FALSE(m_browserStation->GetSent().empty());
        ToHost(m_browserStation->GetSent().back().bytes);
        m_browserStation->ClearSent();
    }

    net::MEM_NETWORK m_network;
    std::unique_ptr<net::SCOPED_CLOCK> m_clock;
    net::MEM_PHYSICAL* m_hostStation = nullptr;
    net::MEM_PHYSICAL* m_browserStation = nullptr;
    std::unique_ptr<net::COMMAND_PROCESSOR_PC> m_host;
    std::unique_ptr<net::COMMAND_PROCESSOR_PC> m_browser;
};

}   // namespace

TEST_F(LanDiscovery, RequestDrawsOneSessionAndThreePlayerAnnouncementsWhichTheBrowserLists)
{
    EXPECT_EQ(m_host->GetVersion(), 2 * kLanCompatibility + 1);
    ASSERT_TRUE(m_browser->BrowseLan());
    ASSERT_EQ(m_browserStation->GetSent().size(), 1u);
    // Version, time and type, 4 bytes each.
    EXPECT_EQ(m_browserStation->GetSent()[0].bytes.size(), 12u);
    EXPECT_EQ(m_browserStation->GetSent()[0].to, net::IP_PORT(kLanTestBroadcast, kLanTestPort));
    CarryBrowserRequest();
    // One Think reads the request and sends the whole answer: one session plus three players make
    // four datagrams.
    m_host->Think();
    ASSERT_EQ(m_hostStation->GetSent().size(), 4u);
    // type 2, subtypes 1 then 2, 2, 2 (little-endian words at bytes 8 and 12)
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<uint8_t>& bytes = m_hostStation->GetSent()[i].bytes;
        ASSERT_GT(bytes.size(), 16u);
        EXPECT_EQ(bytes[8], 2);
        EXPECT_EQ(bytes[12], i == 0 ? 1 : 2);
    }
    CarryHostSends();
    m_browser->Think();
    ASSERT_EQ(m_browser->GetFoundSessions().size(), 1u);
    const net::LAN_FOUND_SESSION& found = m_browser->GetFoundSessions()[0];
    // The address is the sender's, while the port is the one the session announced.
    EXPECT_EQ(found.publicAddress, net::IP_PORT(kLanHostAddress, 7790));
    // The count comes with the session announcement, while the player list is filled by the three
    // datagrams that follow.
    EXPECT_EQ(found.playerCount, 3);
    EXPECT_EQ(found.info.maxPlayers, 4);
    EXPECT_STREQ(found.info.description.CStr(), "Crate yard");
    EXPECT_STREQ(found.info.gameMap.CStr(), "demo");
    ASSERT_EQ(found.info.players.size(), 3u);
    EXPECT_STREQ(found.info.players[2].name.CStr(), "cy");
    EXPECT_STREQ(found.info.players[2].onlinePlayerId.CStr(), "id-cy");
    EXPECT_EQ(m_browser->GetDropTotal(), 0u);
    // The browser hosts nothing: its own request, come back, draws nothing.
    EXPECT_TRUE(m_browserStation->GetSent().empty());
}

TEST_F(LanDiscovery, RequestsOfAnotherVersionOrSizeAreIgnoredAndCounted)
{
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
        net::NET_LAN_HELPER::DROP reason;
    };
    const int32_t v = m_host->GetVersion();
    std::vector<uint8_t> eleven = LanBytes(LanHeader(v, 1));
    eleven.pop_back();
    std::vector<uint8_t> thirteen = LanBytes(LanHeader(v, 1));
    thirteen.push_back(0);
    std::vector<uint8_t> eight = LanBytes(LanHeader(v, 1));
    eight.resize(8);
    // Versions are odd, so v + 2 is the version of the next compatibility value: 9323 belongs to
    // 4661. Below 12 bytes the header itself is incomplete; a longer request has a whole header
    // but must be exactly 12 bytes.
    const std::vector<CASE> cases = {
        {"another version", LanBytes(LanHeader(v + 2, 1)), net::NET_LAN_HELPER::DROP_VERSION},
        {"eight bytes", eight, net::NET_LAN_HELPER::DROP_SHORT},
        {"eleven bytes (the type cut)", eleven, net::NET_LAN_HELPER::DROP_SHORT},
        {"thirteen bytes", thirteen, net::NET_LAN_HELPER::DROP_REQUEST_SIZE},
        {"type 3", LanBytes(LanHeader(v, 3)), net::NET_LAN_HELPER::DROP_TYPE},
    };
    for (const CASE& c : cases) {
        const uint32_t before = m_host->GetDropCount(c.reason);
        ToHost(c.bytes);
        m_host->Think();
        EXPECT_TRUE(m_hostStation->GetSent().empty()) << c.what;
        EXPECT_EQ(m_host->GetDropCount(c.reason), before + 1) << c.what;
    }
    // A valid request after the refused ones still gets its full answer, so the drops left no mark
    // on the host.
    ToHost(LanBytes(LanHeader(v, 1)));
    m_host->Think();
    EXPECT_EQ(m_hostStation->GetSent().size(), 4u);
}

TEST_F(LanDiscovery, BrowseEndsFourSecondsAfterItsRequestAndLateAnnouncementsAreIgnored)
{
    ASSERT_TRUE(m_browser->BrowseLan());
    CarryBrowserRequest();
    m_host->Think();
    // One millisecond before the end: the window is open at 3,999 ms and shut at 4,000 ms.
    m_network.Advance(3999);
    m_browser->Think();
    EXPECT_TRUE(m_browser->IsBrowsing());
    CarryHostSends();   // arrive at 3,999 ms
    m_browser->Think();
    EXPECT_EQ(m_browser->GetFoundSessions().size(), 1u);

    // The same announcements again at 4,000 ms: the browse is over.
    ToHost(LanBytes(LanHeader(m_host->GetVersion(), 1)));
    m_host->Think();
    m_network.Advance(1);
    CarryHostSends();
    // The announcements are already waiting when the window ends. Think must end the browse before
    // it handles them, otherwise they would be taken into the list; instead the four count as
    // DROP_NOT_BROWSING.
    m_browser->Think();
    EXPECT_FALSE(m_browser->IsBrowsing());
    EXPECT_EQ(m_browser->GetCompletedBrowses(), 1);
    EXPECT_EQ(m_browser->GetDropCount(net::NET_LAN_HELPER::DROP_NOT_BROWSING), 4u);
    ASSERT_EQ(m_browser->GetFoundSessions().size(), 1u);   // the results stay for the session layer
    EXPECT_EQ(m_browser->GetFoundSessions()[0].info.players.size(), 3u);
}

TEST_F(LanDiscovery, SecondStartBrowseReplacesTheRequestAndRestartsTheWindow)
{
    net::LAN_BROWSE_REQUEST_REF first(new net::LAN_BROWSE_REQUEST);
    first->entries.push_back("first");
    net::LAN_BROWSE_REQUEST_REF second(new net::LAN_BROWSE_REQUEST);
    second->entries.push_back("second");
    ASSERT_TRUE(m_browser->StartBrowse(first, 1));
    // One reference is held by the test and one by the browser.
    EXPECT_EQ(first->GetRefCount(), 2);
    m_network.Advance(3000);
    ASSERT_TRUE(m_browser->StartBrowse(second, 2));
    EXPECT_EQ(first->GetRefCount(), 1);   // released by the helper
    ASSERT_EQ(m_browser->GetFilters().size(), 1u);
    EXPECT_STREQ(m_browser->GetFilters()[0].CStr(), "second");
    EXPECT_EQ(m_browserStation->GetSent().size(), 2u);
    m_network.Advance(3500);   // 6,500 after the first, 3,500 after the second
    m_browser->Think();
    EXPECT_TRUE(m_browser->IsBrowsing());
    m_network.Advance(500);
    m_browser->Think();
    EXPECT_FALSE(m_browser->IsBrowsing());
    // The replaced browse does not count as completed; the one that ran out its four seconds does.
    EXPECT_EQ(m_browser->GetCompletedBrowses(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);

    // Cancelling drops the request and the results; a closed socket
    // starts nothing.
    ASSERT_TRUE(m_browser->StartBrowse(first, 3));
    m_browser->CancelBrowse();
    EXPECT_FALSE(m_browser->IsBrowsing());
    EXPECT_EQ(first->GetRefCount(), 1);
    m_browser->CloseSocket();
    EXPECT_FALSE(m_browser->StartBrowse(first, 4));
}

TEST_F(LanDiscovery, HostileAnnouncementsAreDroppedAndCounted)
{
    // Without a running browse the announcements would be dropped as DROP_NOT_BROWSING, whatever
    // they contain. The clock stands still in this test, so the window stays open.
    ASSERT_TRUE(m_browser->BrowseLan());
    const int32_t v = m_browser->GetVersion();
    auto announcement = [v](uint32_t subtype) {
        net::NET_STREAM stream = LanHeader(v, 2);
        stream.Write(subtype, 32);
        return stream;
    };
    // Writes the fields in the order the browser reads them. Both counts are free, so they can
    // contradict each other or exceed the limits.
    auto sessionBlock = [&](uint32_t players, uint32_t maxPlayers) {
        net::NET_STREAM stream = announcement(1);
        stream.WriteString16(dsSTRING("yard"));
        stream.Write(players, 32);
        stream.Write(maxPlayers, 32);
        stream.WriteString16(dsSTRING("coop"));
        stream.WriteString16(dsSTRING("demo"));
        stream.WriteString16(dsSTRING("playing"));
        return LanBytes(stream);
    };
    // The description comes first because it names the session that the player belongs to.
    auto playerBlock = [&](const char* description, const char* uid) {
        net::NET_STREAM stream = announcement(2);
        stream.WriteString16(dsSTRING(description));
        stream.WriteString16(dsSTRING(uid));
        stream.WriteString16(dsSTRING("online"));
        stream.WriteString16(dsSTRING("name"));
        return LanBytes(stream);
    };
    std::vector<uint8_t> pastTheEnd = sessionBlock(1, 2);
    // Four header words take 16 bytes, so the length starts at byte 16. Low byte first, the two
    // bytes give 0x7FFF, or 32767, far more than this short datagram holds.
    pastTheEnd[16] = 0xFF;   // the description's length
    pastTheEnd[17] = 0x7F;
    std::vector<uint8_t> cutPlayer = playerBlock("yard", "p9");
    cutPlayer.resize(cutPlayer.size() - 2);

    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
        net::NET_LAN_HELPER::DROP reason;
    };
    // The order matters, since the cases share one browser. The player of an unknown session comes
    // before any session is listed; then a session with one player is accepted, p1 fills it, and
    // p2 is one too many although maxPlayers is 2. DROP_COUNT marks the cases that must be
    // accepted.
    const std::vector<CASE> cases = {
        {"string past the datagram", pastTheEnd, net::NET_LAN_HELPER::DROP_BLOCK},
        {"players above maxplayers", sessionBlock(5, 4), net::NET_LAN_HELPER::DROP_BLOCK},
        {"maxplayers above the slots", sessionBlock(40, 40), net::NET_LAN_HELPER::DROP_BLOCK},
        {"negative player count", sessionBlock(0xFFFFFFFFu, 4), net::NET_LAN_HELPER::DROP_BLOCK},
        {"subtype 3", LanBytes(announcement(3)), net::NET_LAN_HELPER::DROP_SUBTYPE},
        {"subtype missing", LanBytes(LanHeader(v, 2)), net::NET_LAN_HELPER::DROP_SHORT},
        {"player of no session", playerBlock("elsewhere", "p0"), net::NET_LAN_HELPER::DROP_BLOCK},
        {"one session of one player", sessionBlock(1, 2), net::NET_LAN_HELPER::DROP_COUNT},
        {"its player", playerBlock("yard", "p1"), net::NET_LAN_HELPER::DROP_COUNT},
        {"a player beyond its count", playerBlock("yard", "p2"), net::NET_LAN_HELPER::DROP_BLOCK},
        {"a cut player block", cutPlayer, net::NET_LAN_HELPER::DROP_BLOCK},
    };
    for (const CASE& c : cases) {
        const uint32_t total = m_browser->GetDropTotal();
        // DROP_COUNT is a mark here and its counter is not asked for; the accepted cases compare
        // the total instead.
        const uint32_t before = c.reason == net::NET_LAN_HELPER::DROP_COUNT ? 0 : m_browser->GetDropCount(c.reason);
        ToBrowser(c.bytes);
        m_browser->Think();
        if (c.reason == net::NET_LAN_HELPER::DROP_COUNT)
            EXPECT_EQ(m_browser->GetDropTotal(), total) << c.what;   // accepted
        else
            EXPECT_EQ(m_browser->GetDropCount(c.reason), before + 1) << c.what;
    }
    // What is left is the yard session with its one player; the refused blocks changed neither.
    ASSERT_EQ(m_browser->GetFoundSessions().size(), 1u);
    // no port in the block: the game's default
    EXPECT_EQ(m_browser->GetFoundSessions()[0].publicAddress, net::IP_PORT(kLanHostAddress, 7777));
    ASSERT_EQ(m_browser->GetFoundSessions()[0].info.players.size(), 1u);
    EXPECT_STREQ(m_browser->GetFoundSessions()[0].info.players[0].playerUid.CStr(), "p1");
}
