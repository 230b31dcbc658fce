// nettool peer --bind A --join HOST:PORT [--packers FILE] [--messages M] [--peers K]
//              [--batches B] [--loss P] [--seconds S] [--seed S]
//
// One member of a game's network session (the session a game hosting at
// HOST:PORT runs, mp_game_session.h), over the game's UDP socket, without
// a world; --packers reads the game's packer file (the demo's
// data/demo/packers.dat), whose packers the game's datagrams use. Once
// admitted it prints
//   peer: joined as slot S, history revision N
// and greets every member; the other peers answer, the games drop the
// greeting as a message they do not know. Once it knows K other peers (1
// by default) it sends M numbered messages (0 by default: it only joins,
// stays a second and leaves) to them, counts theirs, and prints
//   peer: M sent, R received exactly once in order
// when R = M x K arrived, each once and in each sender's order (else
// "peer: M sent, R received, D duplicates, G gaps", exit 1). With
// --batches 2 a second batch of M follows once the session's host changed
// ("peer: host migrated to slot S"), printed the same way. After the last
// batch it leaves once every member acknowledged its messages (20 s at
// most), its close sent without loss. Exit 1
// when it does not get there in S seconds (60 by default), 2 for bad
// options, 3 when its socket does not open. --loss drops that share of
// the datagrams it sends (seeded). Use loopback addresses.
#include "apps/nettool/nettool_session_peer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "apps/nettool/nettool_lan.h"
#include "apps/nettool/nettool_options.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_physical_impl.h"
#include "engine/net/net_station_context.h"
#include "engine/online/gs_session_base.h"
#include "engine/online/mp_game_session.h"
#include "engine/online/mp_lossy_physical.h"
#include "engine/os/ds_stopwatch.h"

namespace {

// The peers' own wire id: no dispatcher registers one this high.
constexpr int32_t kSessionPeerWireId = 0x4E500001;
constexpr uint8_t kSessionPeerHello = 0;
constexpr uint8_t kSessionPeerAnswer = 1;
constexpr uint8_t kSessionPeerNumber = 2;
// The longest it waits for its messages' acknowledgements before leaving.
constexpr uint32_t kSessionPeerLeaveMs = 20000;

struct SESSION_PEER_OPTIONS : NETTOOL_PEER_LINK {
    long messages = 0;
    long peers = 1;
    long batches = 1;
};

bool SessionPeerParse(int argc, char** argv, SESSION_PEER_OPTIONS& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nettool: %s needs a value\n", word.c_str());
            return false;
        }
        const char* text = argv[++i];
        bool ok = true;
        if (NettoolPeerLinkOption(word.c_str(), text, options, ok)) {
            // one of the link options every peer verb shares
        } else if (word == "--messages") {
            ok = NettoolParseNumber(text, 0, 30000, options.messages);
        } else if (word == "--peers") {
            ok = NettoolParseNumber(text, 1, net::kRelayMaxSlots - 1, options.peers);
        } else if (word == "--batches") {
            ok = NettoolParseNumber(text, 1, 2, options.batches);
        } else if (word == "--packers") {
            // The game packs the relay's records with its packer file's
            // packers: a peer reads the same file to speak with it.
            net::LAN_SETTINGS unused;
            if (NettoolLanOption(word.c_str(), text, unused) <= 0)
                return false;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "nettool: unexpected argument or value: %s %s\n", word.c_str(), text);
            return false;
        }
    }
    if (!options.joining) {
        std::fprintf(stderr, "nettool: peer needs --join HOST:PORT\n");
        return false;
    }
    return true;
}

// The peer's session: greetings, numbers, and what happens to the session.
class SESSION_PEER final : public SESSION_BASE {
public:
    using SESSION_BASE::SESSION_BASE;

    void OnJoined(int32_t slot) override
    {
        std::printf("peer: joined as slot %d, history revision %d\n", int(slot), int(GetRelay()->GetHistoryRevision()));
        std::fflush(stdout);
        joined = true;
        Say(OthersMask(), kSessionPeerHello, 0);
    }
    void OnJoinFailed(int32_t slot, const dsSTRID& reason) override
    {
        (void)slot;
        std::fprintf(stderr, "nettool: joining failed (%s)\n", reason.GetStr());
        ended = true;
    }
    void OnDisconnected(const dsSTRID& reason) override
    {
        std::fprintf(stderr, "nettool: the session ended (%s)\n", reason.GetStr());
        ended = true;
    }
    void OnSessionEvent(int32_t kind, int32_t slot) override
    {
        if (kind != net::kRelayEventHostMigrated)
            return;
        std::printf("peer: host migrated to slot %d\n", int(slot));
        std::fflush(stdout);
        migrated = true;
    }
    bool OnWireMessage(int32_t originSlot, int32_t wireId, ds::BIT_STREAM& wire, uint32_t stamp) override
    {
        (void)stamp;
        uint8_t bytes[3] = {};
        if (wireId != kSessionPeerWireId || originSlot < 0 || originSlot >= net::kRelayMaxSlots ||
            wire.GetCapacity() != sizeof bytes || !wire.ReadBits(bytes, 24))
            return wireId != kSessionPeerWireId;   // a game's own message: not for a peer
        const uint32_t bit = 1u << originSlot;
        if (bytes[0] == kSessionPeerHello || bytes[0] == kSessionPeerAnswer) {
            if (bytes[0] == kSessionPeerHello)
                Say(bit, kSessionPeerAnswer, 0);
            peerMask |= bit;
            return true;
        }
        if (bytes[0] != kSessionPeerNumber)
            return false;
        const int32_t number = bytes[1] | (bytes[2] << 8);
        int32_t& expected = next[originSlot];
        if (number == expected) {
            ++received;
            ++expected;
        } else if (number < expected)
            ++duplicates;
        else {
            ++gaps;
            expected = number + 1;
        }
        return true;
    }

    // Every joined slot but this machine's.
    uint32_t OthersMask() const
    {
        uint32_t mask = 0;
        for (int32_t slot = 0; slot < net::kRelayMaxSlots; ++slot)
            if (slot != GetLocalSlot() && GetRelay() && GetRelay()->IsSlotJoined(slot) == 1)
                mask |= 1u << slot;
        return mask;
    }
    void Say(uint32_t mask, uint8_t kind, int32_t number)
    {
        const uint8_t bytes[3] = {kind, uint8_t(number), uint8_t(number >> 8)};
        if (mask)
            SendWire(mask, kSessionPeerWireId, bytes, sizeof bytes);
    }
    // Whether every peer of `mask` sent numbers below `end`.
    bool ReceivedUpTo(uint32_t mask, int32_t end) const
    {
        for (int32_t slot = 0; slot < net::kRelayMaxSlots; ++slot)
            if (mask & (1u << slot)) {
                const auto it = next.find(slot);
                if (it == next.end() || it->second < end)
                    return false;
            }
        return true;
    }

    // Numbers from `begin` to `end` the peers of `mask` delivered in order.
    long long ReceivedIn(uint32_t mask, int32_t begin, int32_t end) const
    {
        long long total = 0;
        for (const auto& [slot, expected] : next)
            if ((mask & (1u << slot)) && expected > begin)
                total += std::min(expected, end) - begin;
        return total;
    }

    bool joined = false;
    bool ended = false;
    bool migrated = false;
    uint32_t peerMask = 0;
    std::map<int32_t, int32_t> next;
    long long received = 0;
    long long duplicates = 0;
    long long gaps = 0;
};

}   // namespace

int NettoolSessionPeer(int argc, char** argv)
{
    SESSION_PEER_OPTIONS options;
    if (!SessionPeerParse(argc, argv, options))
        return 2;
    net::SetProtocolValue(TVX_VERSION_BUILD);
    net::PHYSICAL_SETTINGS settings;
    settings.bindAddress = options.bind.address;
    settings.port = options.bind.port;
    auto* lossy = new mpLOSSY_PHYSICAL(net::PHYSICAL_IMPL::Create(settings), int(options.loss), uint32_t(options.seed));
    net::STATION_CONTEXT station(lossy, options.bind);
    if (!station.IsOpen()) {
        std::fprintf(stderr, "nettool: cannot bind %s\n", options.bind.ToText());
        return 3;
    }
    uint8_t stationId[16];
    static_assert(sizeof(net::STATION::id) == sizeof stationId, "a station id is 16 bytes");
    std::memcpy(stationId, &station.GetStation().id, sizeof stationId);
    SESSION_PEER session(*station.GetCommMgr(), stationId, uint32_t(options.seed) * 2654435761u ^ options.bind.address);
    if (!session.Join(mpGameSessionId(options.join.port), -1, net::NET_ADDRESS::FromIpPort(options.join))) {
        std::fprintf(stderr, "nettool: cannot open the session\n");
        return 1;
    }
    session.SetHostMigration(true);
    const int32_t count = int32_t(options.messages);
    int32_t batch = 0;   // the batch being sent or awaited
    int32_t sent = 0;
    uint32_t batchPeers = 0;
    bool sending = false;
    uint32_t doneAt = 0;
    bool done = false;
    bool failed = false;
    const uint32_t start = dsGetTimeMs();
    while (uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u && !session.ended) {
        station.GetCommMgr()->Update();
        session.Update();
        if (session.ended)
            break;
        const std::string linked = session.TakeLinkedToEveryMember();
        if (!linked.empty()) {
            std::printf("peer: linked to every member: slots %s\n", linked.c_str());
            std::fflush(stdout);
        }
        if (session.joined && !done && !sending) {
            const bool peersKnown = __builtin_popcount(session.peerMask) >= options.peers;
            const bool ready = count == 0 || (peersKnown && (batch == 0 || session.migrated));
            if (ready) {
                sending = true;
                batchPeers = count == 0 ? 0 : session.peerMask;
            }
        }
        for (int burst = 0; sending && burst < 50 && sent < (batch + 1) * count; ++burst)
            session.Say(batchPeers, kSessionPeerNumber, sent++);
        if (sending && sent == (batch + 1) * count && session.ReceivedUpTo(batchPeers, (batch + 1) * count)) {
            sending = false;
            if (count == 0) {
                done = true;
                doneAt = dsGetTimeMs();
                continue;
            }
            const long long wanted = (long long)count * __builtin_popcount(batchPeers);
            const long long got = session.ReceivedIn(batchPeers, batch * count, (batch + 1) * count);
            if (session.duplicates == 0 && session.gaps == 0 && got == wanted)
                std::printf("peer: %d sent, %lld received exactly once in order\n", int(count), got);
            else {
                std::printf("peer: %d sent, %lld received, %lld duplicates, %lld gaps\n", int(count), got,
                            session.duplicates, session.gaps);
                failed = true;
            }
            std::fflush(stdout);
            if (++batch >= options.batches) {
                done = true;
                doneAt = dsGetTimeMs();
            }
        }
        // It leaves once every member acknowledged its messages (what it
        // still keeps would be lost with it), a second after at least.
        const net::RELAY* relay = session.GetRelay();
        const uint32_t since = uint32_t(dsGetTimeMs() - doneAt);
        if (done && since > 1000u && ((relay && relay->GetKeptCount() == 0) || since > kSessionPeerLeaveMs))
            break;
        usleep(1000);
    }
    if (done) {
        // Leaves: its links close and the close goes out. The loss is the
        // trial's: the close goes whole, so that the others log the leave
        // at once rather than when the link times out.
        lossy->SetLoss(0);
        session.End();
        for (int frame = 0; frame < 100; ++frame) {
            station.GetCommMgr()->Update();
            usleep(1000);
        }
        return failed ? 1 : 0;
    }
    std::fprintf(stderr,
                 "nettool: batch %d of %ld not done in %ld s (joined %d, %d peers known, %d sent, %lld received, "
                 "%u messages and %u relay records dropped)\n",
                 int(batch + 1), options.batches, options.seconds, int(session.joined),
                 __builtin_popcount(session.peerMask), int(sent), session.received, session.GetDroppedMessages(),
                 session.GetRelay() ? session.GetRelay()->GetDropCounts().Total() : 0u);
    return 1;
}
