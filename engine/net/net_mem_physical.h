// An in-memory network of transports, for deterministic tests.
//
// MEM_NETWORK carries datagrams between the MEM_PHYSICAL stations opened on
// it, all in one process, on its own millisecond clock (Advance, SetNow);
// InstallClock makes it the network layers' clock (net_clock.h) while the
// returned guard lives. Its settings lose, reorder, duplicate and delay
// datagrams from a seeded generator, so a run repeats exactly. Datagrams to
// an address no station has opened are lost.
//
// Tests can also inject raw datagrams from any sender, read the log of
// what a station sent, and make a station's next sends or receives fail
// with a chosen result.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/net/net_clock.h"
#include "engine/net/net_physical.h"

namespace net {

class MEM_PHYSICAL;

struct MEM_NETWORK_SETTINGS {
    int lossPercent = 0;        // datagrams dropped
    int duplicatePercent = 0;   // datagrams delivered twice
    int reorderPercent = 0;     // datagrams held back by up to reorderMs more
    uint32_t reorderMs = 20;
    uint32_t delayMs = 0;   // every datagram's travel time
    uint32_t seed = 1;
};

class MEM_NETWORK {
public:
    explicit MEM_NETWORK(const MEM_NETWORK_SETTINGS& settings = MEM_NETWORK_SETTINGS(), uint32_t startMs = 0);
    ~MEM_NETWORK();
    MEM_NETWORK(const MEM_NETWORK&) = delete;
    MEM_NETWORK& operator=(const MEM_NETWORK&) = delete;

    uint32_t Now() const { return m_now; }
    void SetNow(uint32_t ms) { m_now = ms; }
    void Advance(uint32_t ms) { m_now += ms; }
    std::unique_ptr<SCOPED_CLOCK> InstallClock();

    // A new station whose local address is `local`; it binds on Open.
    MEM_PHYSICAL* CreateStation(const IP_PORT& local);
    // Queues a datagram from any sender (no station needed), subject to
    // the settings like any other.
    void Inject(const IP_PORT& from, const IP_PORT& to, const void* data, int length);
    // Datagrams waiting or in flight.
    size_t GetInFlight() const { return m_flight.size(); }

private:
    friend class MEM_PHYSICAL;
    struct DATAGRAM {
        IP_PORT from;
        IP_PORT to;
        uint32_t deliverAt = 0;
        uint64_t serial = 0;
        std::vector<uint8_t> bytes;
    };

    uint32_t NextRandom();
    int RandomPercent() { return int(NextRandom() % 100u); }
    void Carry(const IP_PORT& from, const IP_PORT& to, const void* data, int length);
    bool TakeFor(const IP_PORT& to, DATAGRAM& out);
    void Forget(MEM_PHYSICAL* station);
    bool IsBound(const IP_PORT& address) const;

    MEM_NETWORK_SETTINGS m_settings;
    uint32_t m_now;
    uint32_t m_random;
    uint64_t m_serial = 0;
    std::deque<DATAGRAM> m_flight;
    std::vector<MEM_PHYSICAL*> m_stations;
};

class MEM_PHYSICAL : public PHYSICAL {
public:
    struct SENT {
        uint32_t time = 0;
        IP_PORT to;
        std::vector<uint8_t> bytes;
    };

    bool Init() override
    {
        m_initialised = true;
        return true;
    }
    // Removes the station from its network and destroys it.
    void Release() override;
    void SetResolver(RESOLVE_IFACE* value) override { m_resolver = value; }
    RESOLVE_IFACE* GetResolver() const override { return m_resolver; }
    // Binds the station's local address (local's port when it is not 0).
    int Open(const IP_PORT& local) override;
    int Close() override
    {
        m_open = false;
        return 0;
    }
    bool IsOpen() const override { return m_open; }
    int Send(const IP_PORT& to, const void* data, int length) override;
    int Receive(void* buffer, int size, int& length, IP_PORT& from) override;
    IP_PORT GetLocalAddress() const override { return m_localAddress; }
    int GetSocket() const override { return m_open ? 1 : 0; }
    int Resolve(const NET_ADDRESS& address, IP_PORT& out) override;
    void OnResolved(int state, const IP_PORT& result, int entry) override;

    // The next `count` sends answer `result` and send nothing.
    void FailSends(int result, int count)
    {
        m_sendFailure = result;
        m_sendFailures = count;
    }
    // The next `count` receives answer `result` (a waiting datagram stays).
    void FailReceives(int result, int count)
    {
        m_receiveFailure = result;
        m_receiveFailures = count;
    }
    const std::vector<SENT>& GetSent() const { return m_sent; }
    void ClearSent() { m_sent.clear(); }

private:
    friend class MEM_NETWORK;
    MEM_PHYSICAL(MEM_NETWORK& network, const IP_PORT& local) : m_network(&network), m_localAddress(local) {}
    ~MEM_PHYSICAL() override;

    MEM_NETWORK* m_network;
    IP_PORT m_localAddress;
    bool m_initialised = false;
    bool m_open = false;
    int m_sendFailure = 0;
    int m_sendFailures = 0;
    int m_receiveFailure = 0;
    int m_receiveFailures = 0;
    std::vector<SENT> m_sent;
    RESOLVE_IFACE* m_resolver = nullptr;
    RESOLVE_TABLE m_resolutions;
};

// Resolves the members 0 .. members-1 of one session (kind-2 addresses) to
// the in-memory stations at host:basePort+member; anything else fails.
class MEM_SESSION_RESOLVER final : public RESOLVE_IFACE {
public:
    MEM_SESSION_RESOLVER(uint64_t sessionId, uint32_t host, uint16_t basePort, int members)
        : m_sessionId(sessionId), m_host(host), m_basePort(basePort), m_members(members)
    {
    }
    int Resolve(const NET_ADDRESS& address, PHYSICAL& transport, int entry) override;

private:
    uint64_t m_sessionId;
    uint32_t m_host;
    uint16_t m_basePort;
    int m_members;
};

}   // namespace net
