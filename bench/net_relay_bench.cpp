// Messages of 64 bytes through two relays over real loopback sockets (the
// peer in a child process: the game's socket is one a process), beside a
// plain UDP echo pair on the same POSIX sockets that sends each message as
// its own datagram. Items are messages the other side acknowledged or
// echoed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay_comm.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_physical_impl.h"
#include "engine/net/net_station_context.h"

namespace {

constexpr int kRelayBenchBatch = 1000;
constexpr uint64_t kRelayBenchSession = 0x42454E4348000001ull;

struct RELAY_BENCH_MESSAGE {
    static constexpr const char* kTypeName = "RELAY_BENCH_MESSAGE";
    uint8_t bytes[64] = {};
    void Write(ds::BIT_STREAM& stream) const { stream.WriteBits(bytes, 512); }
    bool Read(ds::BIT_STREAM& stream) { return stream.ReadBits(bytes, 512); }
};

int32_t RelayBenchType()
{
    static const int32_t id = net::AddMessageType(0, &mpRecordType<RELAY_BENCH_MESSAGE>(), "bench:Message64");
    return id;
}

struct RELAY_BENCH_SIDE {
    std::unique_ptr<net::STATION_CONTEXT> station;
    std::unique_ptr<net::RELAY_COMM_SESSION> session;

    void Frame()
    {
        station->GetCommMgr()->Update();
        session->Update();
        while (session->GetRelay().PopEvent()) {
        }
        session->SendDatagrams();
    }
};

// The game's socket is one a process: the peer runs in a child process
// forked before the host's socket opens, reads the host's port from the
// pipe, joins it and runs its relay until it is stopped.
[[noreturn]] void RelayBenchPeer(int portPipe)
{
    uint16_t port = 0;
    if (read(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    net::SetProtocolValue(1);
    net::PHYSICAL_SETTINGS settings;
    settings.bindAddress = 0x7F000001u;
    settings.port = 0;
    settings.maxLinkRate = 10000000;
    RELAY_BENCH_SIDE peer;
    peer.station = std::make_unique<net::STATION_CONTEXT>(net::PHYSICAL_IMPL::Create(settings),
                                                          net::IP_PORT(0x7F000001u, 0), settings.maxLinkRate);
    const uint8_t peerId[16] = {'p'};
    peer.session = std::make_unique<net::RELAY_COMM_SESSION>(*peer.station->GetCommMgr(), peerId);
    peer.session->Start(kRelayBenchSession, 1, 0, 0, -1);
    peer.session->Connect(net::NET_ADDRESS::FromIpPort(net::IP_PORT(0x7F000001u, port)));
    for (;;) {
        peer.Frame();
        usleep(50);
    }
}

void BM_RelayLoopbackMessages64(benchmark::State& state)
{
    int pipes[2];
    if (pipe(pipes) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0)
        RelayBenchPeer(pipes[0]);
    net::SetProtocolValue(1);
    net::PHYSICAL_SETTINGS settings;
    settings.bindAddress = 0x7F000001u;
    settings.port = 0;
    // "MaxLinkRate" raised: the rate is not what is measured.
    settings.maxLinkRate = 10000000;
    RELAY_BENCH_SIDE host;
    host.station = std::make_unique<net::STATION_CONTEXT>(net::PHYSICAL_IMPL::Create(settings),
                                                          net::IP_PORT(0x7F000001u, 0), settings.maxLinkRate);
    if (!host.station->IsOpen()) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        state.SkipWithError("the loopback socket did not open");
        return;
    }
    const uint8_t hostId[16] = {'h'};
    host.session = std::make_unique<net::RELAY_COMM_SESSION>(*host.station->GetCommMgr(), hostId);
    host.session->Start(kRelayBenchSession, 0, 0, 0, -1);
    const uint16_t port = host.station->GetLocalAddress().port;
    if (write(pipes[1], &port, sizeof port) != sizeof port)
        state.SkipWithError("no pipe");
    for (int i = 0; i < 200000 && host.session->GetLinkCount() != 1; ++i) {
        host.Frame();
        usleep(50);
    }
    if (host.session->GetLinkCount() != 1) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        state.SkipWithError("the loopback sockets did not link");
        return;
    }
    const int32_t type = RelayBenchType();
    dsDATA payload;
    net::RelayMakeRecord<RELAY_BENCH_MESSAGE>(payload)->bytes[0] = 7;
    // The link's rate starts low and climbs by about half with each of the
    // peer's reports (one a second) while the link carries it: traffic
    // first, until two seconds carry less than 10 % more than the two
    // before (at least 6 s, at most 40 s), so that the figure is the
    // settled rate.
    auto windowEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int64_t windowSent = 0;
    int64_t previousSent = 0;
    for (int windows = 0; windows < 20;) {
        if (host.session->GetRelay().GetKeptCount() < kRelayBenchBatch) {
            host.session->GetRelay().Send(0, type, payload);
            ++windowSent;
        }
        host.Frame();
        if (std::chrono::steady_clock::now() < windowEnd)
            continue;
        ++windows;
        if (windows >= 3 && windowSent * 10 < previousSent * 11)
            break;
        previousSent = windowSent;
        windowSent = 0;
        windowEnd += std::chrono::seconds(2);
    }
    for (int guard = 0; host.session->GetRelay().GetKeptCount() > 0 && guard < 10000000; ++guard)
        host.Frame();
    int64_t items = 0;
    for (auto _ : state) {
        // A message has gone through once the peer's relay acknowledged it.
        for (int i = 0; i < kRelayBenchBatch; ++i)
            host.session->GetRelay().Send(0, type, payload);
        for (int guard = 0; host.session->GetRelay().GetKeptCount() > 0 && guard < 10000000; ++guard)
            host.Frame();
        items += kRelayBenchBatch;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(pipes[0]);
    close(pipes[1]);
    state.SetItemsProcessed(items);
}
// A fixed count of batches: the warm-up runs once.
BENCHMARK(BM_RelayLoopbackMessages64)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int UdpBenchSocket(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return fd;
}

// Each message is a datagram of its own; the other socket echoes it back.
void BM_UdpEchoMessages64(benchmark::State& state)
{
    sockaddr_in a{};
    sockaddr_in b{};
    const int fa = UdpBenchSocket(a);
    const int fb = UdpBenchSocket(b);
    if (fa < 0 || fb < 0) {
        state.SkipWithError("the loopback sockets did not open");
        return;
    }
    uint8_t message[64] = {7};
    uint8_t buffer[1500];
    int64_t items = 0;
    for (auto _ : state) {
        int echoed = 0;
        // In windows of 64, so that the socket buffers never overflow.
        for (int sent = 0; sent < kRelayBenchBatch; sent += 64) {
            const int window = std::min(64, kRelayBenchBatch - sent);
            for (int i = 0; i < window; ++i)
                sendto(fa, message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&b), sizeof b);
            for (int i = 0; i < window; ++i) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(fb, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (got > 0)
                    sendto(fb, buffer, size_t(got), 0, reinterpret_cast<const sockaddr*>(&from), length);
            }
            for (int i = 0; i < window; ++i)
                echoed += recv(fa, buffer, sizeof buffer, 0) > 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(echoed);
        items += echoed;
    }
    close(fa);
    close(fb);
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_UdpEchoMessages64)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
