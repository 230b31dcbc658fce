// Stations with communication managers over the in-memory network, for the
// manager's and the membership protocol's tests.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/net_mem_physical.h"
#include "engine/net/net_station_context.h"

namespace commtest {

constexpr uint64_t kSessionId = 0x0123456789ABCDEFull;
// Time moves in whole steps of this size, so waits round up: Run(100) makes 4 steps, 132 ms.
constexpr uint32_t kStepMs = 33;

// A transport that hands every datagram to a filter first: false drops it
// (the sender sees it sent).
class FILTER_PHYSICAL : public net::PHYSICAL {
public:
    using FILTER = std::function<bool(const uint8_t* data, int length)>;
    explicit FILTER_PHYSICAL(net::MEM_PHYSICAL* inner) : m_inner(inner) {}
    bool Init() override { return m_inner->Init(); }
    void Release() override
    {
        // The inner transport is released first, since m_inner is gone once this object deletes
        // itself. The private destructor makes Release the only way for outside code to end it, so
        // it has to be created with new.
        m_inner->Release();
        delete this;
    }
    int Open(const net::IP_PORT& local) override { return m_inner->Open(local); }
    int Close() override { return m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    int Send(const net::IP_PORT& to, const void* data, int length) override
    {
        // An unset filter lets everything through. Only sending is filtered, so a filter on one
        // station loses datagrams in one direction and what it receives still arrives.
        if (filter && !filter(static_cast<const uint8_t*>(data), length)) {
            return 0;
        }
        return m_inner->Send(to, data, length);
    }
    int Receive(void* buffer, int size, int& length, net::IP_PORT& from) override
    {
        return m_inner->Receive(buffer, size, length, from);
    }
    net::IP_PORT GetLocalAddress() const override { return m_inner->GetLocalAddress(); }
    int GetSocket() const override { return m_inner->GetSocket(); }
    int Resolve(const net::NET_ADDRESS& address, net::IP_PORT& out) override { return m_inner->Resolve(address, out); }
    // Gives tests access to what only the in-memory transport offers, such as the list of sent
    // datagrams or the resolver.
    net::MEM_PHYSICAL* GetInner() { return m_inner; }

    FILTER filter;

private:
    ~FILTER_PHYSICAL() override = default;
    net::MEM_PHYSICAL* m_inner;
};

// One station as the tests see it: its context, the filter in front of its transport, its session
// row and the messages popped for that row, oldest first. The transport pointer is only for
// access, as the transport was handed to the context.
struct STATION {
    std::unique_ptr<net::STATION_CONTEXT> context;
    FILTER_PHYSICAL* transport = nullptr;
    net::IP_PORT address;
    int row = -1;
    bool autoAccept = true;
    std::vector<net::COMM_MESSAGE_REF> log;

    // The manager pointer is null when the transport did not bind, so each station in a network
    // needs a port of its own.
    net::COMM_MGR& Comm() { return *context->GetCommMgr(); }
    // A negative connection counts the kind over all connections.
    int Count(int kind, int connection = -1) const
    {
        int n = 0;
        for (const net::COMM_MESSAGE_REF& m : log) {
            n += m->kind == kind && (connection < 0 || m->connection == connection) ? 1 : 0;
        }
        return n;
    }
    // The index must name an existing connection; the pointer is not tested.
    const net::COMM_CONNECTION& Peer(int connection) { return *Comm().GetConnection(connection); }
    net::NET_ADDRESS Address() const { return net::NET_ADDRESS::FromIpPort(address); }
};

// Bytes of a message's data.
inline std::string MessageText(const net::COMM_MESSAGE& message)
{
    const uint8_t* data = message.data.GetData();
    // The length comes from the data, so length bytes and zero bytes in a message are kept. Null
    // data is handled apart, since a std::string cannot be built from a null pointer.
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), message.data.GetByteSize())
                           : std::string();
}

class NETWORK {
public:
    explicit NETWORK(const net::MEM_NETWORK_SETTINGS& settings = net::MEM_NETWORK_SETTINGS())
        : m_network(settings, 100000), m_clock(m_network.InstallClock())
    {
    }

    // A station on 127.0.0.1:port with the session row open (member id
    // -1: members are named by their endpoints).
    STATION& Add(uint16_t port, uint8_t attempt = 1)
    {
        // Stations live on the heap, so the returned reference stays valid when the vector grows.
        auto station = std::make_unique<STATION>();
        station->address = net::IP_PORT(0x7F000001u, port);
        station->transport = new FILTER_PHYSICAL(m_network.CreateStation(station->address));
        station->context = std::make_unique<net::STATION_CONTEXT>(station->transport, station->address);
        const char hello[] = "hello";
        // The length 5 leaves out the terminator of the array, so a peer reads exactly "hello".
        station->row = station->Comm().OpenSession(-1, attempt, hello, 5, kSessionId);
        m_stations.push_back(std::move(station));
        return *m_stations.back();
    }

    // One tick of every station: Update, then its row's messages into its
    // log (JOIN requests accepted when the station does so).
    void Step()
    {
        // The clock moves before the updates, so all stations run their tick at the same new time,
        // in the order they were added.
        m_network.Advance(kStepMs);
        for (const std::unique_ptr<STATION>& station : m_stations) {
            station->Comm().Update();
            while (net::COMM_MESSAGE_REF message = station->Comm().PopMessage(station->row)) {
                // Accept comes before the push, because moving the message into the log leaves
                // nothing to read the connection from.
                if (message->kind == net::COMM_JOIN_REQUEST && station->autoAccept) {
                    station->Comm().Accept(message->connection);
                }
                station->log.push_back(std::move(message));
            }
        }
    }
    void Run(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            Step();
        }
    }
    // Steps until done() holds (true) or ms pass (false).
    bool RunUntil(uint32_t ms, const std::function<bool()>& done)
    {
        // done is asked once after each step and never before the first. That lets a test put
        // checks for every step inside it, as the control tests do.
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            Step();
            if (done()) {
                return true;
            }
        }
        return false;
    }
    uint32_t Now() const { return m_network.Now(); }
    net::MEM_NETWORK& Network() { return m_network; }

private:
    // The order of these members matters: the clock is installed from the network, so the network
    // is built first. On destruction the stations go first, then the clock, and the network last.
    net::MEM_NETWORK m_network;
    std::unique_ptr<net::SCOPED_CLOCK> m_clock;
    std::vector<std::unique_ptr<STATION>> m_stations;
};

// a connects to b; both accept; true once both ends are joined.
inline bool Join(NETWORK& network, STATION& a, STATION& b, int& ab, int& ba)
{
    ab = a.Comm().Connect(a.row, b.Address(), 255);
    ba = -1;
    return network.RunUntil(10000, [&]() {
        // b's index is taken from the newest JOINED message in its log, so b should not have
        // joined anyone before. COMM_TRIO keeps to this by having a connect to b and c, each
        // joined once.
        for (const net::COMM_MESSAGE_REF& m : b.log) {
            if (m->kind == net::COMM_JOINED) {
                ba = m->connection;
            }
        }
        // ba is tested first, because Peer must not be called with -1. On a timeout ba may still
        // be -1.
        return ba >= 0 && a.Peer(ab).state == net::PEER_JOINED && b.Peer(ba).state == net::PEER_JOINED;
    });
}

}   // namespace commtest
