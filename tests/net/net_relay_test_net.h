// Relays over an in-memory network for the relay's tests: machine i
// reaches machine j over its connection j; datagrams are lost, reordered
// and duplicated from a seeded generator, and links can be cut and
// restored. The network clock moves by kStepMs each Step.
//
// By default machine i holds slot i and every pair is linked from the
// start. With `admission` machine 0 hosts, the others start joining and
// nothing is linked: Link(a, b) brings a link up, a station a relay asks
// for (ConnectStation) is linked at the next Step unless the pair is
// Blocked, and the host admits the joiners.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_clock.h"
#include "engine/net/net_stream.h"

namespace relaytest {

using namespace net;

struct RELAY_NET_SETTINGS {
    int lossPercent = 0;
    int reorderPercent = 0;
    int duplicatePercent = 0;
    uint32_t seed = 1;
    uint16_t firstExecId = 0;
    bool admission = false;
};

class RELAY_TEST_NET;

// One machine's connections: connection i leads to machine i.
class RELAY_TEST_TRANSPORT final : public RELAY_TRANSPORT {
public:
    RELAY_TEST_TRANSPORT(RELAY_TEST_NET& net, int self) : m_net(net), m_self(self) {}
    int NextSend(uint8_t& sequence) override;
    int DatagramRoom(int) const override { return datagramRoom; }
    int WindowRoom(int) const override { return windowRoom; }
    void SendDatagram(int connection, uint8_t sequence, const ds::BIT_STREAM& datagram) override;
    // Nothing travels on a closed link any more; the peer hears the reason
    // (its link was closed, not lost).
    void CloseLink(int connection, const char* reason) override;
    void ConnectStation(const uint8_t stationId[16], const NET_ADDRESS& address) override;
    // The link's quiet time as `quiet` gives it for the connection, -1
    // (kept by nobody) for one it does not name.
    int QuietTime(int connection) const override
    {
        const auto it = quiet.find(connection);
        return it == quiet.end() ? -1 : it->second;
    }

    std::map<int, int> quiet;
    int datagramRoom = 1400;
    int windowRoom = 1400;
    std::vector<int> round;
    std::map<int, uint8_t> sequences;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::pair<int, std::string>> closed;

private:
    RELAY_TEST_NET& m_net;
    int m_self;
};

class RELAY_TEST_NET {
public:
    explicit RELAY_TEST_NET(int members, const RELAY_NET_SETTINGS& settings = RELAY_NET_SETTINGS())
        : m_settings(settings), m_random(settings.seed)
    {
        for (int i = 0; i < members; ++i) {
            transports.push_back(std::make_unique<RELAY_TEST_TRANSPORT>(*this, i));
            uint8_t station[16] = {};
            station[0] = uint8_t(i + 1);
            relays.push_back(std::make_unique<RELAY>(*transports.back(), station));
            if (!settings.admission)
                relays.back()->Start(i, 0, settings.firstExecId);
            else if (i == 0)
                relays.back()->StartHost(77, settings.firstExecId);
            else
                relays.back()->StartJoin(settings.firstExecId);
        }
        for (int i = 0; i < members && !settings.admission; ++i)
            for (int j = 0; j < members; ++j)
                if (i != j) {
                    uint8_t station[16] = {};
                    station[0] = uint8_t(j + 1);
                    relays[size_t(i)]->AttachLink(j, j, station);
                }
    }

    uint32_t Random()
    {
        m_random = m_random * 1103515245u + 12345u;
        return (m_random >> 16) & 0x7FFF;
    }
    void Carry(int from, int to, uint8_t sequence, const std::vector<uint8_t>& bytes)
    {
        if (IsCut(from, to))
            return;
        if (m_muted.count({from, to})) {
            relays[size_t(from)]->OnLost(to, sequence);
            return;
        }
        const bool lost = int(Random() % 100) < m_settings.lossPercent;
        // A loss is known at once; a delivery once the datagram has arrived,
        // like a packet stream's acknowledgement.
        if (lost) {
            relays[size_t(from)]->OnLost(to, sequence);
            return;
        }
        FLIGHT flight{from, to, sequence, true, bytes};
        if (int(Random() % 100) < m_settings.reorderPercent && !m_flight.empty())
            m_flight.insert(m_flight.begin() + std::ptrdiff_t(Random() % m_flight.size()), flight);
        else
            m_flight.push_back(flight);
        if (int(Random() % 100) < m_settings.duplicatePercent) {
            flight.report = false;
            m_flight.push_back(flight);
        }
    }
    // One frame: every relay updates, builds its datagrams, then everything
    // in flight arrives.
    void Step()
    {
        now += kStepMs;
        std::vector<std::pair<int, int>> asked;
        asked.swap(m_asked);
        for (const auto& pair : asked)
            if (!IsLinked(pair.first, pair.second) && !IsBlocked(pair.first, pair.second))
                Link(pair.first, pair.second);
        for (auto& relay : relays)
            relay->Update();
        for (size_t i = 0; i < relays.size(); ++i) {
            transports[i]->round.clear();
            for (size_t j = 0; j < relays.size(); ++j)
                if (i != j && !IsCut(int(i), int(j)) && (!m_settings.admission || IsLinked(int(i), int(j))))
                    transports[i]->round.push_back(int(j));
            while (relays[i]->OpenNextDatagram() >= 0)
                relays[i]->FlushDatagram();
        }
        std::deque<FLIGHT> arriving;
        arriving.swap(m_flight);
        for (const FLIGHT& flight : arriving) {
            NET_STREAM stream(flight.bytes.data(), uint32_t(flight.bytes.size()));
            relays[size_t(flight.to)]->Receive(flight.from, stream);
            if (flight.report)
                relays[size_t(flight.from)]->OnDelivered(flight.to, flight.sequence);
        }
        for (auto& relay : relays)
            relay->Update();
    }
    // Steps until nothing is left to send, at most `limit` frames.
    int Settle(int limit = 2000)
    {
        for (int frame = 0; frame < limit; ++frame) {
            Step();
            bool idle = m_flight.empty();
            for (auto& relay : relays)
                idle = idle && relay->IsIdle();
            if (idle)
                return frame;
        }
        return limit;
    }

    // The link between machines a and b is lost on both sides: nothing
    // more travels on it, and each relay hears of the loss.
    void Cut(int a, int b)
    {
        m_cut.emplace_back(std::min(a, b), std::max(a, b));
        Unlink(a, b);
        relays[size_t(a)]->DetachLink(b, false);
        relays[size_t(b)]->DetachLink(a, false);
    }
    // The link comes back; each side's client index for the other.
    std::pair<int32_t, int32_t> Relink(int a, int b)
    {
        m_cut.erase(std::remove(m_cut.begin(), m_cut.end(), std::make_pair(std::min(a, b), std::max(a, b))),
                    m_cut.end());
        uint8_t stationA[16] = {};
        uint8_t stationB[16] = {};
        stationA[0] = uint8_t(a + 1);
        stationB[0] = uint8_t(b + 1);
        if (m_settings.admission) {
            m_linked.insert(Pair(a, b));
            return {relays[size_t(a)]->AttachPeer(b, stationB), relays[size_t(b)]->AttachPeer(a, stationA)};
        }
        return {relays[size_t(a)]->AttachLink(b, b, stationB), relays[size_t(b)]->AttachLink(a, a, stationA)};
    }
    // (admission) A link comes up between machines a and b.
    std::pair<int32_t, int32_t> Link(int a, int b) { return Relink(a, b); }
    // (admission) Machines a and b can never link to each other.
    void Block(int a, int b) { m_blocked.insert(Pair(a, b)); }
    bool IsBlocked(int a, int b) const { return m_blocked.count(Pair(a, b)) != 0; }
    bool IsLinked(int a, int b) const { return m_linked.count(Pair(a, b)) != 0; }
    // Nothing from a reaches b (the link stays up, b hears nothing).
    void Mute(int a, int b, bool muted = true)
    {
        if (muted)
            m_muted.insert({a, b});
        else
            m_muted.erase({a, b});
    }
    // Machine `from` asks for a link to machine `to`.
    void Ask(int from, int to) { m_asked.emplace_back(from, to); }
    // Settles, then steps on until `done` holds, at most `limit` frames.
    template <class DONE>
    bool StepUntil(DONE done, int limit = 400)
    {
        for (int frame = 0; frame < limit; ++frame) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    // Machine a closed its link to b with a reason.
    void Close(int a, int b, const char* reason)
    {
        m_cut.emplace_back(std::min(a, b), std::max(a, b));
        Unlink(a, b);
        relays[size_t(b)]->DetachLink(a, true, reason);
    }
    bool IsCut(int a, int b) const
    {
        return std::find(m_cut.begin(), m_cut.end(), std::make_pair(std::min(a, b), std::max(a, b))) != m_cut.end();
    }

    static constexpr uint32_t kStepMs = 50;
    // The network clock while this net lives: each Step is kStepMs.
    uint32_t now = 1000;
    std::vector<std::unique_ptr<RELAY_TEST_TRANSPORT>> transports;
    std::vector<std::unique_ptr<RELAY>> relays;

private:
    static std::pair<int, int> Pair(int a, int b) { return {std::min(a, b), std::max(a, b)}; }
    void Unlink(int a, int b) { m_linked.erase(Pair(a, b)); }
    static uint32_t Clock(void* context) { return static_cast<RELAY_TEST_NET*>(context)->now; }
    SCOPED_CLOCK m_clock{&RELAY_TEST_NET::Clock, this};
    std::vector<std::pair<int, int>> m_cut;
    std::set<std::pair<int, int>> m_linked;
    std::set<std::pair<int, int>> m_blocked;
    std::set<std::pair<int, int>> m_muted;
    std::vector<std::pair<int, int>> m_asked;
    struct FLIGHT {
        int from;
        int to;
        uint8_t sequence;
        bool report;
        std::vector<uint8_t> bytes;
    };
    RELAY_NET_SETTINGS m_settings;
    uint32_t m_random;
    std::deque<FLIGHT> m_flight;
};

inline int RELAY_TEST_TRANSPORT::NextSend(uint8_t& sequence)
{
    if (round.empty())
        return -1;
    const int connection = round.front();
    round.erase(round.begin());
    sequence = sequences[connection]++;
    return connection;
}

inline void RELAY_TEST_TRANSPORT::CloseLink(int connection, const char* reason)
{
    closed.emplace_back(connection, reason ? reason : "");
    m_net.Close(m_self, connection, reason);
}

inline void RELAY_TEST_TRANSPORT::ConnectStation(const uint8_t stationId[16], const NET_ADDRESS&)
{
    const int to = int(stationId[0]) - 1;
    if (to >= 0 && to != m_self)
        m_net.Ask(m_self, to);
}

inline void RELAY_TEST_TRANSPORT::SendDatagram(int connection, uint8_t sequence, const ds::BIT_STREAM& datagram)
{
    std::vector<uint8_t> bytes(datagram.GetData(), datagram.GetData() + datagram.GetByteSize());
    sent.push_back(bytes);
    m_net.Carry(m_self, connection, sequence, bytes);
}

// A game message: kind 0 or 2 with an EXEC_ID_REF payload naming it.
inline int32_t RelayTestType(int32_t kind)
{
    static const int32_t kind0 = AddMessageType(0, &mpRecordType<EXEC_ID_REF>(), "RelayTest:ToAll");
    static const int32_t kind2 = AddMessageType(2, &mpRecordType<EXEC_ID_REF>(), "RelayTest:ToSome");
    return kind == 2 ? kind2 : kind0;
}

inline dsDATA RelayNumber(uint16_t n)
{
    dsDATA value;
    RelayMakeRecord<EXEC_ID_REF>(value)->execId = n;
    return value;
}

// Events popped: (origin slot, number) in arrival order.
inline std::vector<std::pair<int, int>> RelayDrain(RELAY& relay)
{
    std::vector<std::pair<int, int>> out;
    while (RELAY_EVENT_REF event = relay.PopEvent()) {
        const EXEC_ID_REF* record = RelayRecordOf<EXEC_ID_REF>(event->payload);
        out.emplace_back(event->slot, record ? int(record->execId) : -1);
    }
    return out;
}

// "kind slot[ reason]" of every event but the messages, in order.
inline std::vector<std::string> RelayStatusLines(RELAY& relay)
{
    std::vector<std::string> out;
    while (RELAY_EVENT_REF event = relay.PopEvent())
        if (event->kind != kRelayEventMessage) {
            std::string line = std::to_string(event->kind) + " " + std::to_string(event->slot);
            if (event->reason.GetStr()[0])
                line += std::string(" ") + event->reason.GetStr();
            out.push_back(line);
        }
    return out;
}

}   // namespace relaytest
