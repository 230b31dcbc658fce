// nettool host --bind A --port P [--messages M] [--loss P] [--seconds S] [--seed S]
// nettool peer --pair --bind A --join HOST:PORT [--messages M] [--loss P] [--seconds S] [--seed S]
// run a relay session over the game's UDP socket: the host opens it in slot
// 0 and admits one peer, the peer joins it in slot 1; once linked each
// sends M numbered messages to both, and each prints "relay: 2 members, D
// delivered exactly once in order, X duplicates, G gaps" and
// "relay: R dropped, L lost datagrams" when it has executed every message
// of both and the other holds all of its own. --loss drops that share of
// the datagrams this side sends (seeded). Exit 1 when it does not finish in
// S seconds (30 by default). Use loopback addresses. With --lan-port L
// (and --lan-broadcast B) the host also answers LAN browses on port L
// (nettool_lan.cpp) with its session and joined slots. The host then waits,
// within the S seconds, for the peer to leave and prints "host: slot 1 left
// (REASON), history revision R": DEACTIVATED when the peer's close arrives,
// LOST when the close was lost and the link fell silent.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "apps/nettool/nettool_lan.h"
#include "apps/nettool/nettool_options.h"
#include "apps/nettool/nettool_relay.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay_comm.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_physical_impl.h"
#include "engine/net/net_station_context.h"
#include "engine/online/gs_lan_sessions.h"
#include "engine/online/mp_lossy_physical.h"
#include "engine/os/ds_stopwatch.h"

namespace {

constexpr uint64_t kNettoolRelaySession = 0x52454C4159000001ull;

struct NETTOOL_PAIR_OPTIONS {
    net::IP_PORT bind{0x7F000001u, 0};
    net::IP_PORT join{0, 0};
    int messages = 1000;
    int loss = 0;
    int seconds = 30;
    uint32_t seed = 1;
    bool lan = false;
    net::LAN_SETTINGS lanSettings;
};

bool NettoolPairParse(int argc, char** argv, bool peer, NETTOOL_PAIR_OPTIONS& options)
{
    bool joined = false;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nettool: %s needs a value\n", word.c_str());
            return false;
        }
        const char* text = argv[++i];
        long number = 0;
        const int lanTaken = peer ? 0 : NettoolLanOption(word.c_str(), text, options.lanSettings);
        if (lanTaken < 0)
            return false;
        if (lanTaken > 0) {
            options.lan = options.lan || word != "--packers";
            continue;
        }
        if (word == "--bind") {
            if (!NettoolBindAddress(text, options.bind.address)) {
                std::fprintf(stderr, "nettool: --bind needs an address without a port: %s\n", text);
                return false;
            }
        } else if (word == "--port" && !peer && NettoolParseNumber(text, 0, 65535, number)) {
            options.bind.port = uint16_t(number);
        } else if (word == "--join" && peer) {
            if (!NettoolJoinAddress(text, options.join)) {
                std::fprintf(stderr, "nettool: --join needs HOST:PORT: %s\n", text);
                return false;
            }
            joined = true;
        } else if (word == "--messages" && NettoolParseNumber(text, 0, 30000, number)) {
            options.messages = int(number);
        } else if (word == "--loss" && NettoolParseNumber(text, 0, 50, number)) {
            options.loss = int(number);
        } else if (word == "--seconds" && NettoolParseNumber(text, 1, 3600, number)) {
            options.seconds = int(number);
        } else if (word == "--seed" && NettoolParseNumber(text, 0, 0x7FFFFFFF, number)) {
            options.seed = uint32_t(number);
        } else {
            std::fprintf(stderr, "nettool: unexpected argument or value: %s %s\n", word.c_str(), text);
            return false;
        }
    }
    if (peer && !joined) {
        std::fprintf(stderr, "nettool: peer needs --join HOST:PORT\n");
        return false;
    }
    return true;
}

int32_t NettoolPairType()
{
    static const int32_t id = net::AddMessageType(0, &mpRecordType<EXEC_ID_REF>(), "nettool:Number");
    return id;
}

int NettoolPair(int argc, char** argv, bool peer)
{
    NETTOOL_PAIR_OPTIONS options;
    if (!NettoolPairParse(argc, argv, peer, options))
        return 2;
    net::SetProtocolValue(TVX_VERSION_BUILD);
    net::PHYSICAL_SETTINGS settings;
    settings.bindAddress = options.bind.address;
    settings.port = options.bind.port;
    auto* lossy = new mpLOSSY_PHYSICAL(net::PHYSICAL_IMPL::Create(settings), options.loss, options.seed);
    net::STATION_CONTEXT station(lossy, options.bind);
    if (!station.IsOpen()) {
        std::fprintf(stderr, "nettool: cannot bind %s\n", options.bind.ToText());
        return 1;
    }
    if (!peer) {
        std::printf("host: bound %s\n", station.GetLocalAddress().ToText());
        std::fflush(stdout);
    }
    const uint8_t stationId[16] = {'n', 'e', 't', 't', 'o', 'o', 'l', uint8_t(peer ? 1 : 0)};
    net::RELAY_COMM_SESSION session(*station.GetCommMgr(), stationId);
    // The host admits the peer, which joins without a slot of its own.
    const bool started = peer ? session.StartJoin(kNettoolRelaySession, net::NET_ADDRESS::FromIpPort(options.join))
                              : session.StartHost(kNettoolRelaySession, 1234);
    if (!started) {
        std::fprintf(stderr, "nettool: cannot open the session\n");
        return 1;
    }
    std::unique_ptr<net::COMMAND_PROCESSOR_PC> lan;
    if (options.lan) {
        options.lanSettings.bindAddress = options.bind.address;
        lan = std::make_unique<net::COMMAND_PROCESSOR_PC>(NettoolLanCompatibility(), options.lanSettings);
        if (!lan->OpenSocket())
            return 1;
        const uint16_t gamePort = station.GetLocalAddress().port;
        net::RELAY& relay = session.GetRelay();
        lan->SetHostedSource([&relay, gamePort](std::vector<net::LAN_SESSION_INFO>& sessions) {
            net::LAN_SESSION_INFO info;
            info.description = "nettool";
            info.maxPlayers = 2;
            info.port = gamePort;
            for (int32_t slot = 0; slot < 2; ++slot)
                if (relay.IsSlotJoined(slot) == 1)
                    info.players.push_back(net::LAN_PLAYER_INFO{dsStrFormat("slot %d", int(slot)), dsSTRING(),
                                                                dsStrFormat("member %d", int(slot))});
            sessions.push_back(std::move(info));
        });
    }
    const int32_t type = NettoolPairType();
    int32_t next[2] = {0, 0};
    long long delivered = 0;
    long long duplicates = 0;
    long long gaps = 0;
    int sent = 0;
    bool finished = false;
    bool left = false;
    const uint32_t start = dsGetTimeMs();
    uint32_t doneAt = 0;
    while (uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u) {
        station.GetCommMgr()->Update();
        if (lan)
            lan->Think();
        const bool joined = session.GetRelay().IsSlotJoined(0) == 1 && session.GetRelay().IsSlotJoined(1) == 1;
        for (int burst = 0; joined && burst < 50 && sent < options.messages; ++burst) {
            dsDATA payload;
            net::RelayMakeRecord<EXEC_ID_REF>(payload)->execId = uint16_t(sent++);
            session.GetRelay().Send(0, type, payload);
        }
        session.Update();
        while (net::RELAY_EVENT_REF event = session.GetRelay().PopEvent()) {
            if (event->kind == net::kRelayEventJoined) {
                std::printf("peer: joined as slot %d, history revision %d\n", event->slot,
                            session.GetRelay().GetHistoryRevision());
                std::fflush(stdout);
            }
            if (event->kind == net::kRelayEventClientLeft) {
                left = true;
                std::printf("%s: slot %d left (%s), history revision %d\n", peer ? "peer" : "host", event->slot,
                            event->reason.GetStr(), session.GetRelay().GetHistoryRevision());
                std::fflush(stdout);
            }
            const EXEC_ID_REF* record = net::RelayRecordOf<EXEC_ID_REF>(event->payload);
            if (event->messageId != type || !record || event->slot < 0 || event->slot > 1)
                continue;
            int32_t& expected = next[event->slot];
            if (record->execId == uint16_t(expected)) {
                ++delivered;
                ++expected;
            } else if (record->execId < expected)
                ++duplicates;
            else {
                ++gaps;
                expected = record->execId + 1;
            }
        }
        session.SendDatagrams();
        const bool done = next[0] >= options.messages && next[1] >= options.messages && sent == options.messages &&
                          session.GetRelay().GetKeptCount() == 0;
        if (done && !finished) {
            finished = true;
            doneAt = dsGetTimeMs();
        }
        // Stay a moment so that the other side's last messages are
        // acknowledged; the host also hears the peer leave.
        if (finished && uint32_t(dsGetTimeMs() - doneAt) > 1000u && (peer || left))
            break;
        usleep(1000);
    }
    if (peer && finished) {
        // The peer leaves: it closes its links and lets the close go out.
        net::RELAY& relay = session.GetRelay();
        for (int32_t c = 1; c < relay.GetClientCount(); ++c)
            if (relay.GetClient(c)->connection >= 0)
                session.Detach(relay.GetClient(c)->connection);
        for (int frame = 0; frame < 100; ++frame) {
            station.GetCommMgr()->Update();
            usleep(1000);
        }
    }
    std::printf("relay: 2 members, %lld delivered exactly once in order, %lld duplicates, %lld gaps\n", delivered,
                duplicates, gaps);
    std::printf("relay: %u dropped, %u lost datagrams\n", session.GetRelay().GetDropCounts().Total(), lossy->GetLost());
    if (!finished) {
        std::fprintf(stderr, "nettool: the relay session did not finish in %d s\n", options.seconds);
        return 1;
    }
    return 0;
}

}   // namespace

int NettoolRelayHost(int argc, char** argv) { return NettoolPair(argc, argv, false); }
int NettoolRelayPeer(int argc, char** argv) { return NettoolPair(argc, argv, true); }
