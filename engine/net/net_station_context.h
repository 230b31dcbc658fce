// This machine's station: its id and name, the UDP transport and the
// communication manager over it.
//
// The least form of the online layer's station context: it makes the
// transport (the game's UDP socket, or one the caller made, such as an
// in-memory station), initialises it, opens it on the configured address
// and port, creates the communication manager with its connection table
// and attaches the table to the transport. The destructor releases the
// transport. Unlike a context that ignores the results, a transport that
// does not start or bind is reported (IsOpen, GetOpenResult): the manager
// exists only over an open transport.
#pragma once

#include <memory>

#include "engine/net/net_comm_mgr.h"
#include "engine/net/net_physical_impl.h"

namespace net {

class STATION_CONTEXT {
public:
    // The game's UDP socket with these settings (port, bind address, the
    // highest link rate).
    explicit STATION_CONTEXT(const PHYSICAL_SETTINGS& settings);
    // A transport the caller made, opened on local; the context owns it
    // from now on and releases it.
    STATION_CONTEXT(PHYSICAL* transport, const IP_PORT& local, int maxLinkRate = kRateMax);
    ~STATION_CONTEXT();
    STATION_CONTEXT(const STATION_CONTEXT&) = delete;
    STATION_CONTEXT& operator=(const STATION_CONTEXT&) = delete;

    bool IsOpen() const { return m_comm != nullptr; }
    // The transport's Open result (0 bound), or -1 when it did not start.
    int GetOpenResult() const { return m_openResult; }
    // Null when the transport is not open.
    COMM_MGR* GetCommMgr() { return m_comm.get(); }
    PHYSICAL* GetTransport() { return m_transport; }
    const STATION& GetStation() const { return m_station; }
    IP_PORT GetLocalAddress() const;

private:
    void Start(const IP_PORT& local, int maxLinkRate);

    STATION m_station;
    PHYSICAL* m_transport = nullptr;
    int m_openResult = -1;
    std::unique_ptr<COMM_MGR> m_comm;
};

}   // namespace net
