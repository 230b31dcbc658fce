// Host migration: the remaining members elect the candidate with the most
// live links once the host is lost, the old host coming back aborts the
// election, and election messages from the wrong sender change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/mp/net_relay.h"
#include "engine/mp/net_relay_records.h"
#include "tests/net/net_relay_test_net.h"

namespace {

using namespace net;
using namespace relaytest;

using LINES = std::vector<std::string>;

int MigrationSignature() { return 4242; }

// A host and `members - 1` joiners, all admitted and linked, migration on.
void MigrationSession(RELAY_TEST_NET& net)
{
    const int members = int(net.relays.size());
    for (auto& relay : net.relays)
        relay->SetHostMigration(true, &MigrationSignature);
    for (int joiner = 1; joiner < members; ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Settle();
    for (auto& relay : net.relays)
        RelayStatusLines(*relay);
}

RELAY_NET_SETTINGS MigrationSettings()
{
    RELAY_NET_SETTINGS settings;
    settings.admission = true;
    return settings;
}

TEST(RelayMigration, OneCommitElectsTheBestLinkedCandidate)
{
    RELAY_TEST_NET net(4, MigrationSettings());
    MigrationSession(net);
    // C loses D: B, with live links to both, is the best candidate.
    net.Cut(2, 3);
    net.Settle(100);
    for (int m = 1; m < 4; ++m)
        net.Cut(0, m);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[2]->GetHostSlot() == 1 && net.relays[3]->GetHostSlot() == 1; }));
    EXPECT_LT(net.now, 1000u + 16000u) << "one commit is enough: (4 + 1) / 2 - 1 = 1";
    net.Settle(200);
    EXPECT_EQ(RelayStatusLines(*net.relays[1]), (LINES{"8 1", "4 0 MIGRATION"}));
    for (int m = 2; m < 4; ++m) {
        EXPECT_EQ(RelayStatusLines(*net.relays[size_t(m)]), (LINES{"8 1", "4 0 MIGRATION"})) << m;
        EXPECT_FALSE(net.relays[size_t(m)]->IsMigrating());
    }
    EXPECT_NE(net.relays[1]->GetSignature(), 77u);
    EXPECT_EQ(net.relays[1]->GetSignature(), uint32_t(MigrationSignature()));
    EXPECT_EQ(net.relays[2]->GetSignature(), net.relays[1]->GetSignature());
    // The session carries on under B: every message once, in order.
    for (int m = 1; m < 4; ++m)
        RelayDrain(*net.relays[size_t(m)]);
    for (int n = 0; n < 50; ++n)
        for (int m = 1; m < 4; ++m)
            net.relays[size_t(m)]->Send(0, RelayTestType(0), RelayNumber(uint16_t(n)));
    net.Settle();
    for (int m = 1; m < 4; ++m) {
        std::map<int, int> next;
        int gaps = 0;
        int received = 0;
        for (const auto& [slot, n] : RelayDrain(*net.relays[size_t(m)])) {
            gaps += n != next[slot] ? 1 : 0;
            next[slot] = n + 1;
            ++received;
        }
        EXPECT_EQ(received, 150) << m;
        EXPECT_EQ(gaps, 0) << m;
    }
}

TEST(RelayMigration, TheNewHostAdmitsALateJoiner)
{
    RELAY_TEST_NET net(4, MigrationSettings());
    for (auto& relay : net.relays)
        relay->SetHostMigration(true, &MigrationSignature);
    for (int joiner = 1; joiner < 3; ++joiner) {
        net.Link(0, joiner);
        ASSERT_TRUE(net.StepUntil([&] { return net.relays[size_t(joiner)]->GetHostSlot() == 0; }));
    }
    net.Settle();
    net.Cut(0, 1);
    net.Cut(0, 2);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[2]->GetHostSlot() == 1; }));
    net.Settle(200);
    for (auto& relay : net.relays)
        RelayStatusLines(*relay);
    // D knows only B, the new host; it meets C through B's announcement.
    net.Link(1, 3);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[3]->GetHostSlot() == 1; }));
    net.Settle();
    EXPECT_TRUE(net.IsLinked(2, 3));
    const LINES d = RelayStatusLines(*net.relays[3]);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.front(), "1 0") << "the old host's slot is free again";
    EXPECT_EQ(net.relays[3]->GetHistoryRevision(), net.relays[1]->GetHistoryRevision());
    EXPECT_EQ(RelayStatusLines(*net.relays[2]), (LINES{"3 0"}));
    net.relays[3]->Send(0, RelayTestType(0), RelayNumber(9));
    net.Settle();
    EXPECT_EQ(RelayDrain(*net.relays[2]), (std::vector<std::pair<int, int>>{{0, 9}}));
}

TEST(RelayMigration, ALoneCandidateTakesOverWhenItsWaitRunsOut)
{
    RELAY_TEST_NET net(3, MigrationSettings());
    MigrationSession(net);
    // B and C hear nothing from each other: neither gets a vote.
    net.Mute(1, 2);
    net.Mute(2, 1);
    net.Cut(0, 1);
    net.Cut(0, 2);
    const uint32_t start = net.now;
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[1]->GetHostSlot() == 1; }, 1000));
    const uint32_t waited = net.now - start;
    // B hears C's loss of the host only once C's quiet link times out;
    // then slot 1 waits 16,200 ms, and goes before slot 2 would.
    EXPECT_GE(waited, kRelayLinkQuietMs + 1u * 200u + 16000u);
    EXPECT_LT(waited, kRelayLinkQuietMs + 2u * 200u + 16000u);
    EXPECT_EQ(net.relays[2]->GetHostSlot(), 0) << "C, who hears nobody, still waits";
}

TEST(RelayMigration, TheHostComingBackAbortsTheElection)
{
    RELAY_TEST_NET net(3, MigrationSettings());
    MigrationSession(net);
    // Everything goes quiet: the links time out, the host is unreachable,
    // and B and C, who hear nothing from each other, each propose itself.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (a != b)
                net.Mute(a, b);
    ASSERT_TRUE(net.StepUntil([&] { return net.relays[1]->IsMigrating() && net.relays[2]->IsMigrating(); }, 1000));
    EXPECT_EQ(net.relays[1]->GetProposedHost(), 0);
    // The host is heard again before either wait runs out.
    for (int m = 1; m < 3; ++m) {
        net.Mute(0, m, false);
        net.Mute(m, 0, false);
    }
    ASSERT_TRUE(net.StepUntil([&] { return !net.relays[1]->IsMigrating() && !net.relays[2]->IsMigrating(); }, 100));
    net.Mute(1, 2, false);
    net.Mute(2, 1, false);
    net.Settle();
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(net.relays[size_t(m)]->GetHostSlot(), 0) << m;
        EXPECT_TRUE(RelayStatusLines(*net.relays[size_t(m)]).empty()) << m;
    }
    net.relays[2]->Send(0, RelayTestType(0), RelayNumber(5));
    net.Settle();
    EXPECT_EQ(RelayDrain(*net.relays[0]), (std::vector<std::pair<int, int>>{{2, 5}}));
}

TEST(RelayMigration, ElectionMessagesFromTheWrongSenderChangeNothing)
{
    RELAY_TEST_NET net(3, MigrationSettings());
    MigrationSession(net);
    RELAY& c = *net.relays[2];
    struct CASE {
        const char* name;
        int32_t messageId;
    };
    const CASE cases[] = {
        {"a member that is no elected host finalizes", RELAY_MIGRATE_FINALIZE},
        {"a history beyond what its sender reported", RELAY_NETWORK_HISTORY},
        {"a commit under another session's signature", RELAY_MIGRATE_COMMIT},
    };
    for (const CASE& k : cases) {
        const uint32_t before = c.GetDropCounts().badControl;
        dsDATA payload;
        if (k.messageId == RELAY_MIGRATE_FINALIZE) {
            MIGRATE_FINALIZE_STRUCT* finalize = RelayMakeRecord<MIGRATE_FINALIZE_STRUCT>(payload);
            finalize->signature = c.GetSignature();
            finalize->newSignature = 1;
            finalize->joinedClients = 0x7;
        } else if (k.messageId == RELAY_NETWORK_HISTORY) {
            NETWORK_HISTORY* history = RelayMakeRecord<NETWORK_HISTORY>(payload);
            history->startRev = c.GetHistoryRevision() + 5;
            history->num = 1;
            history->commands[0].isJoin = true;
            history->commands[0].idxClient = 1;
            history->commands[0].clientId = 9;
        } else {
            BOOL_STRUCT* commit = RelayMakeRecord<BOOL_STRUCT>(payload);
            commit->sessionSignature = c.GetSignature() + 1;
            commit->val = true;
        }
        net.relays[1]->Send(1u << 2, k.messageId, payload);
        net.Settle();
        EXPECT_EQ(c.GetDropCounts().badControl, before + 1) << k.name;
        EXPECT_EQ(c.GetHostSlot(), 0) << k.name;
        EXPECT_EQ(c.IsSlotJoined(9), -1) << k.name;
        EXPECT_FALSE(c.IsMigrating()) << k.name;
        EXPECT_TRUE(RelayStatusLines(c).empty()) << k.name;
    }
}

// The host's leave of D is in flight while everything goes quiet: the
// members elect, D's copy arrives as the host is heard again, and the
// entry waits in the history until the election is aborted.
TEST(RelayMigration, ALeaveDeclaredDuringTheElectionAppliesWhenItEnds)
{
    RELAY_TEST_NET net(4, MigrationSettings());
    MigrationSession(net);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            if (a != b)
                net.Mute(a, b);
    ASSERT_TRUE(net.relays[0]->Excommunicate(3, dsSTRID("BY_PLAYER_MANAGER")));
    ASSERT_TRUE(net.StepUntil(
        [&] { return net.relays[1]->IsMigrating() && net.relays[2]->IsMigrating() && net.relays[3]->IsMigrating(); },
        1000));
    const int32_t before = net.relays[1]->GetHistoryRevision();
    // Only the host's datagrams to B come through: B reads the leave while
    // it still counts the host as lost, and hears the host back after.
    net.Mute(0, 1, false);
    ASSERT_TRUE(net.StepUntil([&] { return !net.relays[1]->IsMigrating(); }, 400));
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            if (a != b)
                net.Mute(a, b, false);
    net.Settle();
    for (int m = 0; m < 3; ++m) {
        EXPECT_FALSE(net.relays[size_t(m)]->IsMigrating()) << m;
        EXPECT_EQ(net.relays[size_t(m)]->GetHostSlot(), 0) << m;
        EXPECT_EQ(net.relays[size_t(m)]->IsSlotJoined(3), -1) << m;
        EXPECT_EQ(net.relays[size_t(m)]->GetHistoryRevision(), before + 1) << m;
        EXPECT_EQ(net.relays[size_t(m)]->GetHistoryEnd(), before + 1) << m;
    }
    // Held while B elected, the leave runs as a replayed one when the
    // election ends.
    EXPECT_EQ(RelayStatusLines(*net.relays[1]), (LINES{"4 3 INCONSISTENT_TOPOLOGY"}));
}

TEST(RelayMigration, WithMigrationOffLosingTheHostStopsTheSession)
{
    RELAY_TEST_NET net(3, MigrationSettings());
    MigrationSession(net);
    for (auto& relay : net.relays)
        relay->SetHostMigration(false);
    net.Cut(0, 1);
    net.Cut(0, 2);
    net.Settle(100);
    for (int m = 1; m < 3; ++m) {
        EXPECT_FALSE(net.relays[size_t(m)]->IsRunning()) << m;
        const LINES events = RelayStatusLines(*net.relays[size_t(m)]);
        ASSERT_FALSE(events.empty()) << m;
        EXPECT_EQ(events.back(), "5 -1 LOST") << m;
    }
}

}   // namespace

namespace {

// The host dies: each survivor's link to it goes down on its own frame
// (the order and the gaps of a real machine's time-outs), under loss.
// Every survivor must follow one new host soon, and nobody may be left
// out of the session.
TEST(RelayMigration, SurvivorsLosingTheHostAtDifferentTimesElectOneHost)
{
    struct CASE {
        int members;
        std::vector<int> order;   // survivors in the order their host link goes
        int gapSteps;
        int loss;
        uint32_t seed;
    };
    const CASE cases[] = {
        {4, {1, 2, 3}, 0, 0, 1},  {4, {1, 2, 3}, 3, 0, 1},  {4, {3, 2, 1}, 3, 0, 1},    {4, {2, 3, 1}, 7, 0, 2},
        {4, {3, 1, 2}, 20, 0, 3}, {4, {1, 2, 3}, 3, 20, 4}, {4, {3, 2, 1}, 5, 20, 5},   {4, {2, 1, 3}, 11, 20, 6},
        {3, {1, 2}, 0, 0, 1},     {3, {2, 1}, 4, 20, 7},    {5, {4, 3, 2, 1}, 2, 0, 8}, {5, {1, 3, 4, 2}, 6, 20, 9},
    };
    for (const CASE& k : cases) {
        for (uint32_t round = 0; round < 8; ++round) {
            RELAY_NET_SETTINGS settings = MigrationSettings();
            settings.lossPercent = k.loss;
            settings.seed = k.seed * 31 + round;
            RELAY_TEST_NET net(k.members, settings);
            MigrationSession(net);
            const std::string name = std::to_string(k.members) + " members, gap " + std::to_string(k.gapSteps) +
                                     ", loss " + std::to_string(k.loss) + ", round " + std::to_string(round);
            const uint32_t start = net.now;
            for (size_t i = 0; i < k.order.size(); ++i) {
                net.Cut(0, k.order[i]);
                for (int s = 0; s < k.gapSteps + int(round); ++s)
                    net.Step();
            }
            const auto agreed = [&] {
                const int32_t host = net.relays[1]->GetHostSlot();
                for (int m = 1; m < k.members; ++m)
                    if (net.relays[size_t(m)]->IsMigrating() || net.relays[size_t(m)]->GetHostSlot() != host ||
                        host <= 0)
                        return false;
                return true;
            };
            if (!net.StepUntil(agreed, 1000)) {
                std::string states;
                for (int m = 1; m < k.members; ++m)
                    states += " [" + std::to_string(m) + ": running " +
                              std::to_string(net.relays[size_t(m)]->IsRunning()) + " migrating " +
                              std::to_string(net.relays[size_t(m)]->IsMigrating()) + " host " +
                              std::to_string(net.relays[size_t(m)]->GetHostSlot()) + "]";
                ADD_FAILURE() << name << ": no one host:" << states;
                continue;
            }
            EXPECT_LT(net.now - start, 16000u) << name << ": a vote, not the wait, elects the new host";
            net.Settle(400);
            for (int m = 1; m < k.members; ++m) {
                RELAY& relay = *net.relays[size_t(m)];
                EXPECT_TRUE(relay.IsRunning()) << name << " member " << m;
                EXPECT_EQ(relay.GetHostSlot(), net.relays[1]->GetHostSlot()) << name << " member " << m;
                for (int other = 1; other < k.members; ++other)
                    EXPECT_EQ(relay.IsSlotJoined(other), 1) << name << " member " << m << " sees " << other;
                // Exactly one change of host and the old host's leave.
                const LINES lines = RelayStatusLines(relay);
                EXPECT_EQ(std::count(lines.begin(), lines.end(), "8 " + std::to_string(relay.GetHostSlot())), 1)
                    << name << " member " << m;
                for (const std::string& line : lines)
                    EXPECT_TRUE(line.rfind("8 ", 0) == 0 || line.rfind("4 0 ", 0) == 0)
                        << name << " member " << m << ": " << line;
            }
        }
    }
}

}   // namespace
