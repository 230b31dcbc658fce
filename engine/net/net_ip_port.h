// IPv4 endpoints and their text forms.
//
// IP_PORT is the plain endpoint of the network layers: the UDP transport
// sends to and receives from it, the connection table keys its records by
// it. Both fields are in host byte order. The unset value is
// 255.255.255.255:65535.
//
// Text forms: "a.b.c.d:port", or "a.b.c.d" alone for port 0. FromText also
// reads host names, looked up through the host lookup below (getaddrinfo by
// default; tests and fuzzing put their own in place so that nothing leaves
// the machine).
#pragma once

#include <cstdint>

namespace net {

// Size of the buffer the host part of a text is copied into: a host part
// of more characters than kHostTextMax is refused.
constexpr int kHostTextMax = 259;

struct IP_PORT {
    uint32_t address = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    IP_PORT() = default;
    IP_PORT(uint32_t address, uint16_t port) : address(address), port(port) {}

    void Reset()
    {
        address = 0xFFFFFFFFu;
        port = 0xFFFF;
    }
    bool IsUnset() const { return address == 0xFFFFFFFFu && port == 0xFFFF; }
    bool operator==(const IP_PORT& o) const { return address == o.address && port == o.port; }
    bool operator!=(const IP_PORT& o) const { return !(*this == o); }

    // "%d.%d.%d.%d:%d", or without ":port" for port 0. The text lives in one
    // of two buffers of this thread used in turn: the results of two
    // consecutive calls can be used together, a third call overwrites the
    // first.
    const char* ToText() const;

    // Reads "host", "host:port" or ":port". A null or empty text gives
    // address 0, port 65535. The port part must be decimal digits only, at
    // most 65535 (an empty one is 0); otherwise false, the port unchanged.
    // ":port" sets the address to 0. A host is read as a dotted address,
    // else looked up by name (first IPv4 answer); a failed lookup or a host
    // part longer than kHostTextMax answers false with the port already set
    // and the address unset.
    bool FromText(const char* text);
};

// Looks a host name up; true with the address in host order.
using HOST_LOOKUP = bool (*)(const char* host, uint32_t& address);
// Puts a lookup in place (null restores the system's, getaddrinfo).
void SetHostLookup(HOST_LOOKUP lookup);
// The system's lookup: getaddrinfo for IPv4, first answer.
bool SystemHostLookup(const char* host, uint32_t& address);

}   // namespace net
