// nettool: the game's network layer from the command line.
//
//   nettool addr TEXT
//       prints the address TEXT reads as, or "bad address: TEXT" (exit 1).
//   nettool listen [--bind A] [--port P] [--seconds S] [--protocol N] [--session ID]
//       opens the game's UDP socket, answers handshakes for S seconds (10 by
//       default) and prints "listen: C connected, D dropped"; with port 0 a
//       free port is taken, and "listen: bound A:P" names it first. With
//       --session it opens session ID, accepts every member that joins and
//       prints "listen: session ID: J joined, R refused".
//   nettool hello [--bind A] [--port P] [--seconds S] [--protocol N] [--join ID [--member M]] PEER
//       opens a connection to PEER, prints "hello: connected to PEER
//       protocol N", closes it and ends; exit 1 when it does not connect.
//       With --join it joins session ID on PEER as member M (1 by default),
//       prints "hello: joined session ID as member M" and leaves.
//   nettool link [--datagrams N] [--loss P] [--reorder P] [--seed S] [--max-rate R]
//       two packet streams over the in-memory network (nettool_link.cpp).
//   nettool relay [--members N] [--messages M] [--loss P] [--reorder P] [--duplicate P] [--seed S]
//       relays of one session over the in-memory network (nettool_relay.cpp).
//   nettool host --bind A --port P [--messages M] [--loss P] [--seconds S] [--seed S]
//   nettool peer --pair --bind A --join HOST:PORT [--messages M] [--loss P] [--seconds S] [--seed S]
//       a relay session over the game's socket (nettool_relay_pair.cpp);
//       host --lan-port L [--lan-broadcast B] also answers LAN browses.
//   nettool peer --bind A --join HOST:PORT [--messages M] [--peers K] [--batches B] [--loss P]
//       a member of a game's session exchanging numbers with the other
//       peers in it (nettool_session_peer.cpp).
//   nettool peer --bind A [--port P | --join HOST:PORT] --events N [--total T] [--report K] [--loss P]
//       a member of an event domain over a relay session, hosting it
//       without --join (nettool_domain_peer.cpp).
//   nettool lan [--bind A] [--lan-port L] [--lan-broadcast B] [--packers FILE]
//       browses the LAN and lists the sessions found (nettool_lan.cpp).
//   nettool domain [--members N] [--late L] [--events E] [--loss P] [--seed S]
//       members of one event domain with one replay hash (nettool_domain.cpp).
//   nettool records
//       the event domain's records and their bits (nettool_records.cpp).
//   nettool stats FILE
//   nettool packers [--build OUT STATFILE...] FILE
//       statistics files and packer files (nettool_stats.cpp).
//
// The protocol value is this build's number unless --protocol gives one.
// Use loopback addresses (127.0.0.0/8) for trials on one machine.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "apps/nettool/nettool_domain.h"
#include "apps/nettool/nettool_domain_peer.h"
#include "apps/nettool/nettool_lan.h"
#include "apps/nettool/nettool_link.h"
#include "apps/nettool/nettool_options.h"
#include "apps/nettool/nettool_records.h"
#include "apps/nettool/nettool_relay.h"
#include "apps/nettool/nettool_schedule.h"
#include "apps/nettool/nettool_session.h"
#include "apps/nettool/nettool_session_peer.h"
#include "apps/nettool/nettool_stats.h"
#include "apps/nettool/nettool_strsync.h"
#include "engine/net/net_conn_table.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_ip_port.h"
#include "engine/net/net_physical_impl.h"
#include "engine/net/net_station_context.h"
#include "engine/os/ds_stopwatch.h"

namespace {

struct NETTOOL_OPTIONS {
    net::PHYSICAL_SETTINGS settings;
    int seconds = 10;
    uint32_t protocol = TVX_VERSION_BUILD;
    const char* peer = nullptr;
    const char* session = nullptr;   // the session id as given
    uint64_t sessionId = 0;
    long member = 1;
};

int NettoolUsage()
{
    std::fprintf(
        stderr,
        "usage: nettool addr TEXT\n"
        "       nettool listen [--bind ADDRESS] [--port PORT] [--seconds S] [--protocol N] [--session ID]\n"
        "       nettool hello [--bind ADDRESS] [--port PORT] [--seconds S] [--protocol N]\n"
        "                     [--join ID [--member M]] PEER\n"
        "       nettool session [--members N] [--loss P] [--seed S] [--forge F]\n"
        "       nettool link [--datagrams N] [--loss P] [--reorder P] [--seed S] [--max-rate R]\n"
        "       nettool relay [--members N] [--messages M] [--loss P] [--reorder P] [--duplicate P] [--seed S]\n"
        "       nettool host --bind ADDRESS --port PORT [--messages M] [--loss P] [--seconds S] [--seed S]\n"
        "                    [--lan-port PORT [--lan-broadcast ADDRESS]]\n"
        "       nettool peer --pair --bind ADDRESS --join HOST:PORT [--messages M] [--loss P] [--seconds S] [--seed "
        "S]\n"
        "       nettool peer --bind ADDRESS --join HOST:PORT [--messages M] [--peers K] [--batches B] [--loss P]\n"
        "       nettool peer --bind ADDRESS [--port P | --join HOST:PORT] --events N [--total T] [--report K]\n"
        "                    [--loss P] [--seconds S] [--seed S]\n"
        "       nettool domain [--members N] [--late L] [--events E] [--loss P] [--seed S]\n"
        "       nettool lan [--bind ADDRESS] [--lan-port PORT] [--lan-broadcast ADDRESS] [--packers FILE]\n"
        "       nettool records\n"
        "       nettool stats FILE\n"
        "       nettool packers FILE | --build OUT STATFILE...\n"
        "       nettool schedule [--objects N] [--frames F] [--budget B] [--seed S]\n"
        "       nettool strsync [--peers N] [--strings K] [--writes W] [--loss P] [--seed S]\n");
    return 2;
}

// Reads the options after the verb; false after saying what is wrong.
bool NettoolParse(int argc, char** argv, bool wantPeer, NETTOOL_OPTIONS& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (word == "--bind" && hasValue) {
            net::IP_PORT bind;
            if (!bind.FromText(argv[++i]) || bind.address == 0xFFFFFFFFu || bind.port != 0xFFFF) {
                std::fprintf(stderr, "nettool: --bind needs an address without a port: %s\n", argv[i]);
                return false;
            }
            options.settings.bindAddress = bind.address;
        } else if (word == "--port" && hasValue) {
            if (!NettoolParseNumber(argv[++i], 0, 65535, number)) {
                std::fprintf(stderr, "nettool: --port needs a number from 0 to 65535: %s\n", argv[i]);
                return false;
            }
            options.settings.port = uint16_t(number);
        } else if (word == "--seconds" && hasValue) {
            if (!NettoolParseNumber(argv[++i], 0, 86400, number)) {
                std::fprintf(stderr, "nettool: --seconds needs a number from 0 to 86400: %s\n", argv[i]);
                return false;
            }
            options.seconds = int(number);
        } else if (word == "--protocol" && hasValue) {
            if (!NettoolParseNumber(argv[++i], 0, 0x7FFFFFFF, number)) {
                std::fprintf(stderr, "nettool: --protocol needs a number: %s\n", argv[i]);
                return false;
            }
            options.protocol = uint32_t(number);
        } else if (((word == "--session" && !wantPeer) || (word == "--join" && wantPeer)) && hasValue) {
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            const unsigned long long id = std::strtoull(text, &end, 0);
            if (text[0] == '\0' || text[0] == '-' || *end != '\0' || errno != 0) {
                std::fprintf(stderr, "nettool: %s needs a 64-bit session id: %s\n", word.c_str(), text);
                return false;
            }
            options.session = text;
            options.sessionId = uint64_t(id);
        } else if (word == "--member" && wantPeer && hasValue) {
            if (!NettoolParseNumber(argv[++i], 0, 0x7FFFFFFE, number)) {
                std::fprintf(stderr, "nettool: --member needs a number: %s\n", argv[i]);
                return false;
            }
            options.member = number;
        } else if (wantPeer && options.peer == nullptr && word.rfind("--", 0) != 0) {
            options.peer = argv[i];
        } else {
            std::fprintf(stderr, "nettool: unexpected argument: %s\n", argv[i]);
            return false;
        }
    }
    if (wantPeer && options.peer == nullptr) {
        std::fprintf(stderr, "nettool: hello needs the address of a peer\n");
        return false;
    }
    return true;
}

// The socket of the options, opened; null after saying why not.
net::PHYSICAL_IMPL* NettoolOpen(const NETTOOL_OPTIONS& options)
{
    net::SetProtocolValue(options.protocol);
    net::PHYSICAL_IMPL* transport = net::PHYSICAL_IMPL::Create(options.settings);
    if (transport == nullptr || !transport->Init()) {
        std::fprintf(stderr, "nettool: the socket layer did not start\n");
        if (transport != nullptr) {
            transport->Release();
        }
        return nullptr;
    }
    const int result = transport->Open(net::IP_PORT(options.settings.bindAddress, options.settings.port));
    if (result != 0) {
        std::fprintf(stderr, "nettool: cannot bind %s: %s\n",
                     net::IP_PORT(options.settings.bindAddress, options.settings.port).ToText(),
                     result > 0 ? std::strerror(result) : "not initialised");
        transport->Release();
        return nullptr;
    }
    return transport;
}

net::STATION NettoolStation(const char* name)
{
    net::STATION station;
    station.id.Create();
    station.name = dsSTRING(name);
    return station;
}

int NettoolAddr(int argc, char** argv)
{
    if (argc != 3) {
        return NettoolUsage();
    }
    net::IP_PORT value;
    if (!value.FromText(argv[2]) || value.address == 0xFFFFFFFFu) {
        std::fprintf(stderr, "bad address: %s\n", argv[2]);
        return 1;
    }
    std::printf("%s\n", value.ToText());
    return 0;
}

// The station of a session trial over the game's socket; null after
// saying why it did not open.
std::unique_ptr<net::STATION_CONTEXT> NettoolOpenStation(const NETTOOL_OPTIONS& options)
{
    net::SetProtocolValue(options.protocol);
    auto station = std::make_unique<net::STATION_CONTEXT>(options.settings);
    if (!station->IsOpen()) {
        const int result = station->GetOpenResult();
        std::fprintf(stderr, "nettool: cannot bind %s: %s\n",
                     net::IP_PORT(options.settings.bindAddress, options.settings.port).ToText(),
                     result > 0 ? std::strerror(result) : "the socket layer did not start");
        return nullptr;
    }
    return station;
}

int NettoolListenSession(const NETTOOL_OPTIONS& options)
{
    std::unique_ptr<net::STATION_CONTEXT> station = NettoolOpenStation(options);
    if (station == nullptr) {
        return 1;
    }
    std::printf("listen: bound %s\n", station->GetLocalAddress().ToText());
    std::fflush(stdout);
    net::COMM_MGR& comm = *station->GetCommMgr();
    const int row = comm.OpenSession(-1, 1, "listen", 6, options.sessionId);
    int joined = 0;
    const uint32_t start = dsGetTimeMs();
    while (uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u) {
        comm.Update();
        while (net::COMM_MESSAGE_REF message = comm.PopMessage(row)) {
            const net::COMM_CONNECTION* peer = comm.GetConnection(message->connection);
            if (message->kind == net::COMM_JOIN_REQUEST) {
                comm.Accept(message->connection);
            } else if (message->kind == net::COMM_JOINED && peer != nullptr) {
                ++joined;
                std::printf("listen: member %d joined session %s\n",
                            peer->address.kind == 2 ? int(peer->address.c) : -1, options.session);
                std::fflush(stdout);
            }
        }
        usleep(1000);
    }
    std::printf("listen: session %s: %d joined, %u refused\n", options.session, joined,
                comm.GetDropCounts().refusedJoins);
    return 0;
}

int NettoolJoin(const NETTOOL_OPTIONS& options, const net::IP_PORT& peer)
{
    std::unique_ptr<net::STATION_CONTEXT> station = NettoolOpenStation(options);
    if (station == nullptr) {
        return 1;
    }
    net::COMM_MGR& comm = *station->GetCommMgr();
    const int row = comm.OpenSession(int32_t(options.member), 1, "hello", 5, options.sessionId);
    const int connection = comm.Connect(row, net::NET_ADDRESS::FromIpPort(peer), 255);
    int result = -1;
    const uint32_t start = dsGetTimeMs();
    while (result < 0 && uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u) {
        comm.Update();
        while (net::COMM_MESSAGE_REF message = comm.PopMessage(row)) {
            if (message->connection != connection) {
                continue;
            }
            if (message->kind == net::COMM_JOIN_REQUEST) {
                comm.Accept(connection);
            } else if (message->kind == net::COMM_JOINED) {
                std::printf("hello: joined session %s as member %ld\n", options.session, options.member);
                result = 0;
            } else if (message->kind == net::COMM_CONNECT_FAILED) {
                const uint8_t* data = message->data.GetData();
                std::string reason;
                if (data != nullptr) {
                    reason.assign(reinterpret_cast<const char*>(data), message->data.GetByteSize());
                }
                reason = reason.c_str();   // up to a terminating zero
                std::fprintf(stderr, "hello: not joined session %s on %s: %s\n", options.session, peer.ToText(),
                             reason.empty() ? "refused" : reason.c_str());
                result = 1;
            }
        }
        usleep(1000);
    }
    if (result < 0) {
        std::fprintf(stderr, "hello: no membership of session %s on %s in %d s\n", options.session, peer.ToText(),
                     options.seconds);
        result = 1;
    }
    // Stay a moment, so that the peer learns its own JOIN arrived (the
    // next datagram acknowledges it), then leave: the LEAVE goes with the
    // next control datagram.
    const uint32_t stay = dsGetTimeMs();
    while (result == 0 && uint32_t(dsGetTimeMs() - stay) < 700u) {
        comm.Update();
        usleep(1000);
    }
    comm.Disconnect(connection, "GOODBYE");
    for (int i = 0; i < 500; ++i) {
        comm.Update();
        const net::COMM_CONNECTION* left = comm.GetConnection(connection);
        if (left == nullptr || !(left->flags & net::PEER_IN_USE)) {
            break;
        }
        usleep(1000);
    }
    return result;
}

int NettoolListen(int argc, char** argv)
{
    NETTOOL_OPTIONS options;
    if (!NettoolParse(argc, argv, false, options)) {
        return 2;
    }
    if (options.session != nullptr) {
        return NettoolListenSession(options);
    }
    net::PHYSICAL_IMPL* transport = NettoolOpen(options);
    if (transport == nullptr) {
        return 1;
    }
    std::printf("listen: bound %s\n", transport->GetLocalAddress().ToText());
    std::fflush(stdout);
    int connected = 0;
    {
        net::CONN_TABLE table(*transport, NettoolStation("nettool listen"));
        const uint32_t start = dsGetTimeMs();
        while (uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u) {
            table.Update();
            while (auto event = table.PollEvent()) {
                if (event->kind == net::CONN_EVENT_CONNECTED) {
                    ++connected;
                    std::printf("listen: %s connected\n", table.GetRecord(event->connection)->peer.ToText());
                    std::fflush(stdout);
                }
            }
            usleep(1000);
        }
        const net::CONN_DROP_COUNTS& drops = table.GetDropCounts();
        std::printf("listen: %d connected, %u dropped\n", connected, drops.Total());
        for (int reason = 0; reason < net::CONN_DROP_COUNT; ++reason) {
            if (drops.counts[reason] != 0) {
                std::printf("listen: dropped %u (%s)\n", drops.counts[reason], net::CONN_DROP_COUNTS::Name(reason));
            }
        }
    }
    transport->Release();
    return 0;
}

int NettoolHello(int argc, char** argv)
{
    NETTOOL_OPTIONS options;
    options.seconds = 5;
    if (!NettoolParse(argc, argv, true, options)) {
        return 2;
    }
    net::IP_PORT peer;
    if (!peer.FromText(options.peer) || peer.address == 0xFFFFFFFFu || peer.port == 0xFFFF || peer.port == 0) {
        std::fprintf(stderr, "bad address: %s\n", options.peer);
        return 1;
    }
    if (options.session != nullptr) {
        return NettoolJoin(options, peer);
    }
    net::PHYSICAL_IMPL* transport = NettoolOpen(options);
    if (transport == nullptr) {
        return 1;
    }
    int result = 1;
    {
        net::CONN_TABLE table(*transport, NettoolStation("nettool hello"));
        const int index = table.Connect(peer, 0);
        const uint32_t start = dsGetTimeMs();
        bool done = false;
        while (!done && uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u) {
            table.Update();
            while (auto event = table.PollEvent()) {
                if (event->connection != index) {
                    continue;
                }
                if (event->kind == net::CONN_EVENT_CONNECTED) {
                    std::printf("hello: connected to %s protocol %u\n", peer.ToText(), net::GetProtocolValue());
                    result = 0;
                } else {
                    const std::string reason(event->data.begin(), event->data.end());
                    std::fprintf(stderr, "hello: not connected to %s: %s\n", peer.ToText(),
                                 reason.empty() ? "lost" : reason.c_str());
                }
                done = true;
            }
            usleep(1000);
        }
        if (!done) {
            std::fprintf(stderr, "hello: no answer from %s in %d s\n", peer.ToText(), options.seconds);
        }
        // Say goodbye: the close notice leaves with the next updates.
        table.Disconnect(index);
        for (int i = 0; i < 1000; ++i) {
            table.Update();
            const net::CONN_RECORD* record = table.GetRecord(index);
            if (record == nullptr || !(record->flags & net::CONN_IN_USE) || !record->handshake.GetCloseRequested()) {
                break;
            }
            usleep(1000);
        }
    }
    transport->Release();
    return result;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return NettoolUsage();
    }
    const std::string verb = argv[1];
    if (verb == "addr") {
        return NettoolAddr(argc, argv);
    }
    if (verb == "listen") {
        return NettoolListen(argc, argv);
    }
    if (verb == "hello") {
        return NettoolHello(argc, argv);
    }
    if (verb == "link") {
        return NettoolLink(argc, argv);
    }
    if (verb == "session") {
        return NettoolSession(argc, argv);
    }
    if (verb == "relay") {
        return NettoolRelay(argc, argv);
    }
    if (verb == "host") {
        return NettoolRelayHost(argc, argv);
    }
    if (verb == "peer") {
        // With --events the peer is a member of an event domain; with
        // --pair the partner of "nettool host"; else a member of a game's
        // session.
        for (int i = 2; i < argc; ++i)
            if (std::string(argv[i]) == "--events")
                return NettoolDomainPeer(argc, argv);
        for (int i = 2; i < argc; ++i)
            if (std::string(argv[i]) == "--pair") {
                for (int k = i; k + 1 < argc; ++k)
                    argv[k] = argv[k + 1];
                return NettoolRelayPeer(argc - 1, argv);
            }
        return NettoolSessionPeer(argc, argv);
    }
    if (verb == "domain") {
        return NettoolDomain(argc, argv);
    }
    if (verb == "lan") {
        return NettoolLan(argc, argv);
    }
    if (verb == "records") {
        return NettoolRecords(argc, argv);
    }
    if (verb == "stats") {
        return NettoolStats(argc, argv);
    }
    if (verb == "packers") {
        return NettoolPackers(argc, argv);
    }
    if (verb == "schedule") {
        return NettoolSchedule(argc, argv);
    }
    if (verb == "strsync") {
        return NettoolStrSync(argc, argv);
    }
    return NettoolUsage();
}
