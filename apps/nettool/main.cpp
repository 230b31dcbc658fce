// nettool: the game's network layer from the command line.
//
//   nettool addr TEXT
//       prints the address TEXT reads as, or "bad address: TEXT" (exit 1).
//   nettool listen [--bind A] [--port P] [--seconds S] [--protocol N]
//       opens the game's UDP socket, answers handshakes for S seconds (10 by
//       default) and prints "listen: C connected, D dropped"; with port 0 a
//       free port is taken, and "listen: bound A:P" names it first.
//   nettool hello [--bind A] [--port P] [--seconds S] [--protocol N] PEER
//       opens a connection to PEER, prints "hello: connected to PEER
//       protocol N", closes it and ends; exit 1 when it does not connect.
//   nettool link [--datagrams N] [--loss P] [--reorder P] [--seed S] [--max-rate R]
//       two packet streams over the in-memory network (nettool_link.cpp).
//
// The protocol value is this build's number unless --protocol gives one.
// Use loopback addresses (127.0.0.0/8) for trials on one machine.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/nettool/nettool_link.h"
#include "apps/nettool/nettool_session.h"
#include "engine/net/net_conn_table.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_ip_port.h"
#include "engine/net/net_physical_impl.h"
#include "engine/os/ds_stopwatch.h"

namespace {

struct NETTOOL_OPTIONS {
    net::PHYSICAL_SETTINGS settings;
    int seconds = 10;
    uint32_t protocol = TVX_VERSION_BUILD;
    const char* peer = nullptr;
};

int NettoolUsage()
{
    std::fprintf(stderr, "usage: nettool addr TEXT\n"
                         "       nettool listen [--bind ADDRESS] [--port PORT] [--seconds S] [--protocol N]\n"
                         "       nettool hello [--bind ADDRESS] [--port PORT] [--seconds S] [--protocol N] PEER\n"
                         "       nettool link [--datagrams N] [--loss P] [--reorder P] [--seed S] [--max-rate R]\n");
    return 2;
}

bool NettoolNumber(const char* text, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || errno != 0 || value < 0 || value > max) {
        return false;
    }
    out = value;
    return true;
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
            if (!NettoolNumber(argv[++i], 65535, number)) {
                std::fprintf(stderr, "nettool: --port needs a number from 0 to 65535: %s\n", argv[i]);
                return false;
            }
            options.settings.port = uint16_t(number);
        } else if (word == "--seconds" && hasValue) {
            if (!NettoolNumber(argv[++i], 86400, number)) {
                std::fprintf(stderr, "nettool: --seconds needs a number from 0 to 86400: %s\n", argv[i]);
                return false;
            }
            options.seconds = int(number);
        } else if (word == "--protocol" && hasValue) {
            if (!NettoolNumber(argv[++i], 0x7FFFFFFF, number)) {
                std::fprintf(stderr, "nettool: --protocol needs a number: %s\n", argv[i]);
                return false;
            }
            options.protocol = uint32_t(number);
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

int NettoolListen(int argc, char** argv)
{
    NETTOOL_OPTIONS options;
    if (!NettoolParse(argc, argv, false, options)) {
        return 2;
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
    return NettoolUsage();
}
