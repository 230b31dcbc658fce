// The game's one UDP socket.
//
// PHYSICAL_IMPL is the process's single transport over a POSIX datagram
// socket (net_physical.h gives the results). The socket is non-blocking and
// every Send and Receive first polls it with a zero time-out, so the
// multiplayer tick never waits.
//
// Where it binds comes from PHYSICAL_SETTINGS: the port (7777 by default)
// and the bind address (0, every interface, by default); two instances on
// one machine bind 127.0.0.1 and 127.0.0.2. Init takes the bind address as
// the local address when one is set, else the first IPv4 address of the
// host's name; either with the configured port.
#pragma once

#include "engine/net/net_physical.h"

namespace net {

struct PHYSICAL_SETTINGS {
    uint16_t port = 7777;
    uint32_t bindAddress = 0;   // host order; 0 every interface
    int maxLinkRate = 25000;    // B/s, the highest sending rate to a member
};

// Reads "Port", "BindAddress" and "MaxLinkRate" (at least 2,235) of section
// "Multiplayer" from the global configuration (the defaults for a missing
// configuration or key). A value that does not read as one is reported on
// stderr and the default kept.
PHYSICAL_SETTINGS ReadPhysicalSettings();

class PHYSICAL_IMPL : public PHYSICAL {
public:
    // Creates the singleton (null when one exists already).
    static PHYSICAL_IMPL* Create(const PHYSICAL_SETTINGS& settings = PHYSICAL_SETTINGS());
    static PHYSICAL_IMPL* Get();

    bool Init() override;
    void Release() override;
    void SetResolver(RESOLVE_IFACE* value) override { m_resolver = value; }
    RESOLVE_IFACE* GetResolver() const override { return m_resolver; }
    // Binds the settings' address on local's port (port 0: a free port,
    // which GetLocalAddress then gives). 0 success or socket already open,
    // -1 not initialised, else the errno value.
    int Open(const IP_PORT& local) override;
    int Close() override;
    bool IsOpen() const override { return m_handle != 0; }
    int Send(const IP_PORT& to, const void* data, int length) override;
    int Receive(void* buffer, int size, int& length, IP_PORT& from) override;
    IP_PORT GetLocalAddress() const override { return m_localAddress; }
    int GetSocket() const override { return m_handle; }
    int Resolve(const NET_ADDRESS& address, IP_PORT& out) override;
    void OnResolved(int state, const IP_PORT& result, int entry) override;

    // errno of a failed send or receive onto the result groups.
    static int MapSendError(int error);
    static int MapReceiveError(int error);

private:
    explicit PHYSICAL_IMPL(const PHYSICAL_SETTINGS& settings);
    ~PHYSICAL_IMPL() override;

    PHYSICAL_SETTINGS m_settings;
    bool m_initialised = false;
    int m_handle = 0;   // the socket descriptor; 0 no socket
    IP_PORT m_localAddress;
    bool m_netStarted = false;
    RESOLVE_IFACE* m_resolver = nullptr;
    RESOLVE_TABLE m_resolutions;
};

}   // namespace net
