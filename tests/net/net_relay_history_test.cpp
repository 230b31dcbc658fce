// The membership history: members that leave are logged at the same
// revision everywhere and folded away once released, a station that left
// may come back, the needed-by masks follow "UpdateClient", and a new host
// picks the revision most candidates reached when one member missed the
// old host's last leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mp/net_relay.h"
#include "engine/mp/net_relay_records.h"
#include "tests/net/net_relay_test_net.h"

namespace {

using namespace net;
using namespace relaytest;

using LINES = std::vector<std::string>;

RELAY_NET_SETTINGS HistorySettings()
{
    RELAY_NET_SETTINGS settings;
    settings.admission = true;
    return settings;
}

int32_t HistoryIndexOf(const RELAY& relay, int machine)
{
    for (int32_t i = 1; i < relay.GetClientCount(); ++i)
        if ((relay.GetClient(i)->flags & RELAY_CLIENT_IN_USE) && relay.GetClient(i)->stationId[0] == machine + 1)
            return i;
    return -1;
}

uint64_t HistoryJoined(const RELAY& relay)
{
    uint64_t mask = 0;
    for (int32_t i = 0; i < relay.GetClientCount(); ++i)
        if ((relay.GetClient(i)->flags & (RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED)) ==
            (RELAY_CLIENT_IN_USE | RELAY_CLIENT_JOINED))
            mask |= uint64_t(1) << i;
    return mask;
}

// A host and `members - 1` joiners, all admitted, linked and settled.
void HistorySession(RELAY_TEST_NET& net, bool migration)
{
    for (auto& relay : net.relays)
        relay->SetHostMigration(migration);
    for (int joiner = 1; joiner < int(net.relays.size()); ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Settle();
    for (auto& relay : net.relays)
        RelayStatusLines(*relay);
}

// Every running member holds the same revision, and what is left of its
// log applies on top of the folded base to its joined clients.
void ExpectConsistentHistories(RELAY_TEST_NET& net, const char* name, size_t first = 0)
{
    int32_t revision = -1;
    for (size_t m = first; m < net.relays.size(); ++m) {
        const RELAY& relay = *net.relays[m];
        if (!relay.IsRunning())
            continue;
        if (revision < 0)
            revision = relay.GetHistoryRevision();
        EXPECT_EQ(relay.GetHistoryRevision(), revision) << name << ": member " << m;
        uint64_t mask = relay.GetHistoryBaseMask();
        for (const RELAY_HISTORY_ENTRY& entry : relay.GetHistory())
            mask = entry.isJoin ? mask | (uint64_t(1) << entry.index) : mask & ~(uint64_t(1) << entry.index);
        EXPECT_EQ(mask, HistoryJoined(relay)) << name << ": member " << m;
    }
}

TEST(RelayHistory, LeavesAreLoggedEverywhereFoldedAndTheStationMayReturn)
{
    struct CASE {
        const char* name;
        bool closed;   // D closes its links (else they are lost)
    };
    const CASE cases[] = {
        {"D closes every link", true},
        {"every link to D is lost", false},
    };
    for (const CASE& k : cases) {
        RELAY_TEST_NET net(4, HistorySettings());
        HistorySession(net, false);
        const int32_t before = net.relays[0]->GetHistoryRevision();
        for (int m = 0; m < 3; ++m) {
            if (k.closed)
                net.Close(3, m, "DISCONNECTED");
            else
                net.Cut(3, m);
        }
        net.relays[3]->Stop();
        net.Settle(400);
        for (int m = 0; m < 3; ++m) {
            const RELAY& relay = *net.relays[size_t(m)];
            ASSERT_TRUE(relay.IsRunning()) << k.name << ": member " << m;
            const LINES events = RelayStatusLines(*net.relays[size_t(m)]);
            ASSERT_EQ(events.size(), 1u) << k.name << ": member " << m;
            EXPECT_EQ(events[0].rfind("4 3 ", 0), 0u) << k.name << ": " << events[0];
            EXPECT_EQ(relay.GetHistoryRevision(), before + 1) << k.name << ": the leave is one revision";
            EXPECT_FALSE(relay.GetHistory().back().isJoin) << k.name;
            EXPECT_EQ(HistoryIndexOf(relay, 3), -1) << k.name << ": D is forgotten, not refused";
        }
        if (k.closed) {
            EXPECT_EQ(RelayStatusLines(*net.relays[0]), LINES{}) << k.name;
        }
        ExpectConsistentHistories(net, k.name);
        // D comes back as a new joiner and is admitted by everybody.
        net.relays[3]->StartJoin();
        net.Link(0, 3);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[3]->GetHostSlot() == 0; })) << k.name;
        net.Settle();
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(net.relays[size_t(m)]->IsSlotJoined(3), 1) << k.name << ": member " << m;
            EXPECT_EQ(net.relays[size_t(m)]->GetHistoryRevision(), before + 2) << k.name << ": member " << m;
        }
        ExpectConsistentHistories(net, k.name);
        for (auto& relay : net.relays)
            RelayDrain(*relay);
        net.relays[3]->Send(0, RelayTestType(0), RelayNumber(7));
        net.Settle();
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(RelayDrain(*net.relays[size_t(m)]), (std::vector<std::pair<int, int>>{{3, 7}})) << k.name;
    }
}

TEST(RelayHistory, ManyLeavesAndJoinsKeepTheLogShort)
{
    // A session that goes on for long folds the entries of departed
    // members into the base: the log does not grow with the session.
    RELAY_TEST_NET net(3, HistorySettings());
    HistorySession(net, false);
    const int32_t start = net.relays[0]->GetHistoryRevision();
    for (int round = 0; round < 20; ++round) {
        const int machine = 1 + round % 2;
        for (int m = 0; m < 3; ++m)
            if (m != machine)
                net.Close(machine, m, "DISCONNECTED");
        net.relays[size_t(machine)]->Stop();
        net.Settle(400);
        net.relays[size_t(machine)]->StartJoin();
        net.Link(0, machine);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(machine)]->GetHostSlot() == 0; })) << round;
        net.Settle();
        for (const auto& relay : net.relays) {
            ASSERT_TRUE(relay->IsRunning()) << round;
            EXPECT_LE(relay->GetHistory().size(), size_t(kRelayHistoryKept) + 1) << round;
        }
        ExpectConsistentHistories(net, "rejoin");
    }
    EXPECT_EQ(net.relays[0]->GetHistoryRevision(), start + 40);
    EXPECT_GT(net.relays[0]->GetHistoryBase(), 0);
}

TEST(RelayHistory, UpdateClientSetsAndClearsTheSendersNeed)
{
    RELAY_TEST_NET net(3, HistorySettings());
    HistorySession(net, false);
    RELAY& b = *net.relays[1];
    RELAY& c = *net.relays[2];
    const int32_t hostOnB = HistoryIndexOf(b, 0);
    const int32_t hostOnC = HistoryIndexOf(c, 0);
    const int32_t bOnC = HistoryIndexOf(c, 1);
    ASSERT_GT(hostOnB, 0);
    ASSERT_GT(hostOnC, 0);
    ASSERT_GT(bOnC, 0);
    const uint64_t bBit = uint64_t(1) << bOnC;
    EXPECT_TRUE(c.GetClient(hostOnC)->neededBy & bBit) << "B announced the host to C";
    struct CASE {
        const char* name;
        bool isNeedRef;
        bool neededAfter;
    };
    const CASE cases[] = {
        {"B no longer needs the host", false, false},
        {"B needs it again", true, true},
        {"B drops it once more", false, false},
    };
    for (const CASE& k : cases) {
        dsDATA payload;
        TOPOLOGY_UPDATE_REC* update = RelayMakeRecord<TOPOLOGY_UPDATE_REC>(payload);
        update->index = hostOnB;
        update->hasLink = true;
        update->isNeedRef = k.isNeedRef;
        b.Send(1u << 2, RELAY_UPDATE_CLIENT, payload);
        net.Settle();
        ASSERT_TRUE(c.IsRunning()) << k.name;
        EXPECT_EQ((c.GetClient(hostOnC)->neededBy & bBit) != 0, k.neededAfter) << k.name;
        EXPECT_EQ(c.IsSlotJoined(0), 1) << k.name << ": a joined host stays whoever needs it";
    }
    // A lost link takes the link's need of every client with it.
    dsDATA payload;
    TOPOLOGY_UPDATE_REC* update = RelayMakeRecord<TOPOLOGY_UPDATE_REC>(payload);
    update->index = hostOnB;
    update->hasLink = true;
    update->isNeedRef = true;
    b.Send(1u << 2, RELAY_UPDATE_CLIENT, payload);
    net.Settle();
    ASSERT_TRUE(c.GetClient(hostOnC)->neededBy & bBit);
    net.Cut(1, 2);
    EXPECT_FALSE(c.GetClient(hostOnC)->neededBy & bBit);
    // Every member reports needing the joined members it holds.
    net.Settle(100);
    const RELAY& host = *net.relays[0];
    const int32_t cOnHost = HistoryIndexOf(host, 2);
    const int32_t bOnHost = HistoryIndexOf(host, 1);
    ASSERT_GT(cOnHost, 0);
    ASSERT_GT(bOnHost, 0);
    EXPECT_TRUE(host.GetClient(bOnHost)->neededBy & (uint64_t(1) << cOnHost))
        << "C still needs B, which it now reaches through the host";
}

// The host's excommunication of D reaches B but not C, then the host is
// cut off. C learns the leave from B's history while they elect; B, with
// the most live links, takes over at the revision that includes the leave
// (the later one on a tie of reached candidates), and C replays it.
TEST(RelayHistory, TheNewHostFinalizesAtTheRevisionMostCandidatesReached)
{
    RELAY_TEST_NET net(4, HistorySettings());
    HistorySession(net, true);
    RELAY& b = *net.relays[1];
    RELAY& c = *net.relays[2];
    const int32_t before = b.GetHistoryRevision();
    net.Mute(0, 2);
    ASSERT_TRUE(net.relays[0]->Excommunicate(3, dsSTRID("BY_PLAYER_MANAGER")));
    ASSERT_TRUE(net.StepUntil([&] { return b.IsSlotJoined(3) == -1; }, 100));
    EXPECT_EQ(c.IsSlotJoined(3), 1) << "C missed the leave";
    EXPECT_EQ(b.GetHistoryRevision(), before + 1);
    EXPECT_EQ(c.GetHistoryRevision(), before);
    // D, stopped, is gone from C too (its link closes), and then the host.
    net.relays[3]->Stop();
    net.Close(3, 2, nullptr);
    for (int m = 1; m < 4; ++m)
        net.Cut(0, m);
    ASSERT_TRUE(net.StepUntil([&] { return b.GetHostSlot() == 1 && c.GetHostSlot() == 1; }, 1000));
    net.Settle(200);
    EXPECT_EQ(RelayStatusLines(b), (LINES{"4 3 BY_PLAYER_MANAGER", "8 1", "4 0 MIGRATION"}));
    EXPECT_EQ(RelayStatusLines(c), (LINES{"4 3 INCONSISTENT_TOPOLOGY", "8 1", "4 0 MIGRATION"}));
    for (RELAY* relay : {&b, &c}) {
        ASSERT_TRUE(relay->IsRunning());
        EXPECT_FALSE(relay->IsMigrating());
        EXPECT_EQ(relay->GetSignature(), b.GetSignature());
        EXPECT_EQ(relay->IsSlotJoined(3), -1);
        EXPECT_EQ(relay->IsSlotJoined(0), -1);
    }
    EXPECT_EQ(c.GetHistoryRevision(), b.GetHistoryRevision());
    EXPECT_EQ(b.GetHistoryRevision(), before + 2) << "D's leave, then the old host's";
    ExpectConsistentHistories(net, "after the election", 1);
    // Both refuse D from now on: it was sent away, not gone of itself.
    const uint8_t stationD[16] = {4};
    EXPECT_TRUE(b.IsExcommunicated(stationD));
    EXPECT_TRUE(c.IsExcommunicated(stationD));
    RelayDrain(b);
    RelayDrain(c);
    c.Send(0, RelayTestType(0), RelayNumber(4));
    net.Settle();
    EXPECT_EQ(RelayDrain(b), (std::vector<std::pair<int, int>>{{2, 4}}));
}

// A station that links to the host only is announced by every member to
// every other; once it leaves the host, the members tell each other they
// no longer need it ("UpdateClient" isNeedRef false) and all forget it,
// instead of holding each other's announcement for ever.
TEST(RelayHistory, AStationNobodyNeedsIsForgottenEverywhere)
{
    RELAY_TEST_NET net(4, HistorySettings());
    HistorySession(net, false);
    net.relays[3]->Stop();
    net.Close(3, 0, "DISCONNECTED");
    net.Settle();
    net.Block(1, 3);
    net.Block(2, 3);
    net.relays[3]->StartJoin();
    net.Link(0, 3);
    net.Settle();
    for (int m = 0; m < 3; ++m)
        ASSERT_GT(HistoryIndexOf(*net.relays[size_t(m)], 3), 0) << m;
    ASSERT_EQ(net.relays[1]->IsSlotJoined(3), -1) << "D reaches only the host";
    net.relays[3]->Stop();
    net.Close(3, 0, "DISCONNECTED");
    net.Settle();
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(HistoryIndexOf(*net.relays[size_t(m)], 3), -1) << m;
        EXPECT_TRUE(net.relays[size_t(m)]->IsRunning()) << m;
    }
}

// A history that no longer matches the joined clients cannot be folded:
// the old host declares, while B elects, a join into a slot B holds
// itself. Replayed when the election is aborted, the entry names a member
// B never marks joined, and the next release stops B with "FATAL_ERROR".
TEST(RelayHistory, AHistoryThatDisagreesWithTheMembersStopsTheRelay)
{
    RELAY_TEST_NET net(4, HistorySettings());
    for (auto& relay : net.relays)
        relay->SetHostMigration(true);
    // D links to the host only and is never admitted.
    net.Block(1, 3);
    net.Block(2, 3);
    for (int joiner = 1; joiner < 3; ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Link(0, 3);
    net.Settle();
    RELAY& b = *net.relays[1];
    ASSERT_GT(HistoryIndexOf(b, 3), 0) << "B knows D from the host's announcement";
    ASSERT_EQ(b.IsSlotJoined(3), -1);
    for (auto& relay : net.relays)
        RelayStatusLines(*relay);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (x != y)
                net.Mute(x, y);
    dsDATA payload;
    CLIENT_JOIN_DECLARATION* declaration = RelayMakeRecord<CLIENT_JOIN_DECLARATION>(payload);
    declaration->idxClient = HistoryIndexOf(*net.relays[0], 3);
    declaration->clientId = 1;   // B's own slot
    net.relays[0]->Send(1u << 1, RELAY_HOST_CLIENT_JOINED, payload);
    ASSERT_TRUE(net.StepUntil([&] { return b.IsMigrating(); }, 1000));
    const int32_t before = b.GetHistoryRevision();
    net.Mute(0, 1, false);
    ASSERT_TRUE(net.StepUntil([&] { return !b.IsMigrating(); }, 400));
    EXPECT_EQ(b.GetHistoryRevision(), before + 1) << "the join was held, then replayed";
    EXPECT_EQ(b.IsSlotJoined(1), 1);
    ASSERT_TRUE(b.IsRunning()) << "the entry alone stops nothing";
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (x != y)
                net.Mute(x, y, false);
    // D goes; releasing its record folds the history at B.
    net.Close(3, 0, "DISCONNECTED");
    ASSERT_TRUE(net.StepUntil([&] { return !b.IsRunning(); }, 400));
    const LINES events = RelayStatusLines(b);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "5 -1 FATAL_ERROR");
}

}   // namespace
