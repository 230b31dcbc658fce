// The peers' meeting in memory under a fake clock: a host and a client
// game's sessions, then two peers that join one after the other and send
// each other numbered messages under a fifth of loss; the host's loss
// once everyone is linked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_mem_physical.h"
#include "engine/net/net_station_context.h"
#include "engine/online/gs_session_base.h"
#include "engine/online/mp_session_forms.h"

namespace {

constexpr uint64_t kMeetingId = 0x4D454554494E4731ull;
constexpr uint16_t kMeetingPort = 7777;

int32_t MeetingNumberMessage()
{
    static const int32_t id = mpRegisterGlobalMessageType("meeting_test:Number", 2, &mpRecordType<EXEC_ID_REF>());
    return id;
}

class MEETING_SESSION final : public SESSION_BASE {
public:
    MEETING_SESSION(net::COMM_MGR& comm, uint8_t machine)
        : SESSION_BASE(comm, std::vector<uint8_t>(16, machine).data(), machine)
    {
    }
    void OnJoined(int32_t slot) override { joined = slot; }
    void OnClientLeft(int32_t slot, const dsSTRID&) override { left.push_back(slot); }
    void OnDisconnected(const dsSTRID& reason) override { ended = reason.GetStr(); }
    void OnSessionEvent(int32_t kind, int32_t slot) override
    {
        if (kind == net::kRelayEventHostMigrated)
            migratedTo = slot;
    }
    void OnMessage(int32_t originSlot, int32_t globalId, const dsDATA& payload, int32_t) override
    {
        const EXEC_ID_REF* number = net::RelayRecordOf<EXEC_ID_REF>(payload);
        if (globalId != MeetingNumberMessage() || !number)
            return;
        if (int(number->execId) == next[originSlot])
            ++next[originSlot];
        else
            ++wrong;
    }
    int32_t joined = -1;
    int32_t migratedTo = -1;
    std::vector<int32_t> left;
    std::string ended;
    int next[net::kRelayMaxSlots] = {};
    int wrong = 0;
};

struct MEETING {
    explicit MEETING(uint32_t seed, uint32_t members = 4) : network(Settings(seed), 1000), clock(network.InstallClock())
    {
        for (uint32_t i = 0; i < members; ++i) {
            const net::IP_PORT address{0x7F000001u + i, kMeetingPort};
            stations.push_back(std::make_unique<net::STATION_CONTEXT>(network.CreateStation(address), address));
            sessions.push_back(std::make_unique<MEETING_SESSION>(*stations.back()->GetCommMgr(), uint8_t(i + 1)));
        }
    }
    static net::MEM_NETWORK_SETTINGS Settings(uint32_t seed)
    {
        net::MEM_NETWORK_SETTINGS settings;
        settings.lossPercent = 20;
        settings.seed = seed;
        return settings;
    }
    void Step()
    {
        network.Advance(10);
        for (size_t i = 0; i < sessions.size(); ++i) {
            if (lost[i])
                continue;
            stations[i]->GetCommMgr()->Update();
            sessions[i]->Update();
        }
    }
    template <typename DONE>
    int StepUntil(DONE done, int limit)
    {
        for (int step = 0; step < limit; ++step) {
            if (done())
                return step;
            Step();
        }
        return limit;
    }
    bool Join(size_t i)
    {
        const net::NET_ADDRESS host = net::NET_ADDRESS::FromIpPort(net::IP_PORT{0x7F000001u, kMeetingPort});
        if (!sessions[i]->Join(kMeetingId, -1, host))
            return false;
        return StepUntil([&] { return sessions[i]->joined >= 0; }, 6000) < 6000;
    }

    net::MEM_NETWORK network;
    std::unique_ptr<net::SCOPED_CLOCK> clock;
    std::vector<std::unique_ptr<net::STATION_CONTEXT>> stations;
    std::vector<std::unique_ptr<MEETING_SESSION>> sessions;
    // A lost machine runs no more frames (its process was killed).
    bool lost[8] = {};
};

dsDATA MeetingNumber(int n)
{
    dsDATA value;
    net::RelayMakeRecord<EXEC_ID_REF>(value)->execId = uint16_t(n);
    return value;
}

// The peers of the game meeting: each sends the other 500 numbers to its
// slot alone once it sees it joined. Their links come up at different
// times under loss, so each routes the other through a game for a while;
// a game that forwards must hold the numbers themselves, not placeholders
// (it was not among their recipients), or the peer runs them as nothing.
TEST(SessionMeeting, TwoPeersJoiningOneAfterTheOtherGetEachOthersBatchUnderLoss)
{
    constexpr int kCount = 500;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        MEETING meeting(seed);
        ASSERT_TRUE(meeting.sessions[0]->Create(kMeetingId, -1));
        ASSERT_TRUE(meeting.Join(1));
        ASSERT_TRUE(meeting.Join(2));
        ASSERT_TRUE(meeting.Join(3));
        MEETING_SESSION& a = *meeting.sessions[2];
        MEETING_SESSION& b = *meeting.sessions[3];
        int sentA = 0;
        int sentB = 0;
        // 40 s of the fake clock, as the loopback meeting waited.
        int steps = 0;
        for (; steps < 4000 && (a.next[b.joined] < kCount || b.next[a.joined] < kCount); ++steps) {
            for (int burst = 0; burst < 50; ++burst) {
                if (sentA < kCount && a.GetRelay()->IsSlotJoined(b.joined) == 1)
                    mpSessionSend(&a, 1u << b.joined, MeetingNumberMessage(), MeetingNumber(sentA++));
                if (sentB < kCount && b.GetRelay()->IsSlotJoined(a.joined) == 1)
                    mpSessionSend(&b, 1u << a.joined, MeetingNumberMessage(), MeetingNumber(sentB++));
            }
            meeting.Step();
        }
        EXPECT_EQ(a.next[b.joined], kCount);
        EXPECT_EQ(b.next[a.joined], kCount);
        EXPECT_EQ(a.wrong + b.wrong, 0) << "numbers lost or out of order";
        EXPECT_LT(steps, 4000);
    }
}

// The game meeting's migration: two games and two peers joined, the host
// lost once every member has a live link to every other. Every survivor
// then counts the same members and links, so the lowest slot has the most
// live links and the highest priority, and everyone follows slot 1. (Lost
// as it admits the last peer, a game that has not yet heard of that peer
// counts one link fewer and the next slot takes over.)
TEST(SessionMeeting, TheHostLostOnceEveryMemberLinksEveryOtherHandsOverToSlotOne)
{
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        MEETING meeting(seed, 5);
        ASSERT_TRUE(meeting.sessions[0]->Create(kMeetingId, -1));
        for (size_t i = 1; i < 5; ++i)
            ASSERT_TRUE(meeting.Join(i));
        for (auto& session : meeting.sessions)
            session->SetHostMigration(true);
        const auto allLinked = [&] {
            for (auto& session : meeting.sessions)
                if (__builtin_popcount(session->GetOtherJoinedSlots()) != 4 ||
                    session->GetLinkedSlots() != session->GetOtherJoinedSlots())
                    return false;
            return true;
        };
        ASSERT_LT(meeting.StepUntil(allLinked, 6000), 6000);
        meeting.lost[0] = true;
        const auto allFollowed = [&] {
            for (size_t i = 1; i < 5; ++i)
                if (meeting.sessions[i]->migratedTo < 0 && meeting.sessions[i]->ended.empty())
                    return false;
            return true;
        };
        // The lost link times out after 10 s; one commit elects at once.
        ASSERT_LT(meeting.StepUntil(allFollowed, 3000), 3000);
        for (size_t i = 1; i < 5; ++i) {
            const MEETING_SESSION& survivor = *meeting.sessions[i];
            EXPECT_EQ(survivor.migratedTo, 1) << "slot " << survivor.joined;
            EXPECT_EQ(survivor.ended, "") << "slot " << survivor.joined;
        }
        meeting.StepUntil([&] { return false; }, 100);
        for (size_t i = 1; i < 5; ++i)
            EXPECT_EQ(meeting.sessions[i]->left, std::vector<int32_t>{0}) << "slot " << meeting.sessions[i]->joined;
    }
}

}   // namespace
