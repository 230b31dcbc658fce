// The datagram interface under the connection table.
//
// PHYSICAL is what the connection table sends and receives through: the
// game's UDP socket (PHYSICAL_IMPL, net_physical_impl.h) or the in-memory
// network of the tests (MEM_PHYSICAL, net_mem_physical.h). Results:
//   Send: the length itself when it is 0 or less (nothing sent); -1 not
//     initialised; -2 not writable at this moment (nothing sent, try on a
//     later tick); -3 a busy or unreachable network; 0 sent; a positive
//     value is an error code of the system.
//   Receive: 0 with length > 0 a datagram; 0 with length 0 nothing waiting;
//     -1 not initialised; -3 this one datagram failed (too long, refused or
//     unreachable peer): the socket is fine and the next may be read; a
//     positive value is an error code of the system (the socket failed).
//
// Datagrams longer than 5 bytes that begin FD FC 1E 66 6A B2 belong to the
// online kit's address negotiation: every transport hands them to the
// negotiation receiver (SetNegotiationReceiver) and reports nothing
// received. No receiver is registered until the online kit exists; such
// datagrams are then dropped.
//
// Kind-2 addresses are resolved through a RESOLVE_IFACE with a table of
// pending resolutions (RESOLVE_TABLE) that each transport keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/net_address.h"
#include "engine/net/net_ip_port.h"

namespace net {

class PHYSICAL;

// Result groups of Send and Receive.
enum : int {
    kPhysNotInitialised = -1,
    kPhysNotWritable = -2,
    kPhysNetworkError = -3,
};

// Largest datagram the network layers build or read.
constexpr int kMaxDatagram = 1500;

class RESOLVE_IFACE {
public:
    virtual ~RESOLVE_IFACE() = default;
    // 0: under way, the resolver reports later through the transport's
    // OnResolved with entry; anything else: finished and already reported
    // (a failure reports state -1).
    virtual int Resolve(const NET_ADDRESS& address, PHYSICAL& transport, int entry) = 0;
};

class PHYSICAL {
public:
    virtual ~PHYSICAL() = default;
    virtual bool Init() = 0;
    // Destroys the transport.
    virtual void Release() = 0;
    virtual void Attach(void* /*owner*/) {}
    virtual void SetResolver(RESOLVE_IFACE* /*resolver*/) {}
    virtual RESOLVE_IFACE* GetResolver() const { return nullptr; }
    virtual int Open(const IP_PORT& local) = 0;
    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Send(const IP_PORT& to, const void* data, int length) = 0;
    virtual int Receive(void* buffer, int size, int& length, IP_PORT& from) = 0;
    virtual void EndReceivePass() {}
    virtual IP_PORT GetLocalAddress() const = 0;
    virtual int GetSocket() const = 0;
    // -1 kind 0 or failed, 0 pending, greater than 0 resolved (out set).
    virtual int Resolve(const NET_ADDRESS& address, IP_PORT& out) = 0;
    // Stores the endpoint in word a and the low half of word b; the kind is
    // left as the caller set it. Returns 1.
    virtual int MakeAddress(const IP_PORT& endpoint, NET_ADDRESS& out);
    virtual void OnResolved(int /*state*/, const IP_PORT& /*result*/, int /*entry*/) {}
};

// The negotiation magic and the hand-off of its datagrams.
using NEGOTIATION_RECEIVER = void (*)(void* context, const uint8_t* data, int length, const IP_PORT& from);
void SetNegotiationReceiver(NEGOTIATION_RECEIVER receiver, void* context);
// True when the datagram is a negotiation datagram (more than 5 bytes,
// the six-byte magic; a shorter prefix is data); it has then been handed to
// the receiver, if one is registered.
bool PassNegotiation(const uint8_t* data, int length, const IP_PORT& from);
// Negotiation datagrams seen by PassNegotiation (diagnostics).
uint32_t GetNegotiationCount();

// Pending resolutions of kind-2 addresses, shared by the transports.
class RESOLVE_TABLE {
public:
    struct ENTRY {
        int32_t state = 0;   // 0 pending, > 0 resolved, < 0 failed
        NET_ADDRESS key;     // kind 0: free entry
        IP_PORT result;
    };

    int Resolve(const NET_ADDRESS& address, IP_PORT& out, PHYSICAL& transport, RESOLVE_IFACE* resolver);
    void OnResolved(int state, const IP_PORT& result, int entry);
    int GetEntryCount() const { return int(m_entries.size()); }

private:
    std::vector<ENTRY> m_entries;
};

}   // namespace net
