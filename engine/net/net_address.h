// The address by which the upper network layers name a remote member.
//
// Kind 0 is no address; kind 1 an IPv4 endpoint (a: address in host order,
// low 16 bits of b: port, c: 0); kind 2 a member of an online session (a, b:
// low and high halves of the 64-bit session id, c: the member id), which
// only the transport's resolver can turn into an endpoint. Any other kind is
// a bad address. 24 bytes, as the upper layers store it.
#pragma once

#include <cstdint>

#include "engine/net/net_ip_port.h"

namespace net {

struct NET_ADDRESS {
    int32_t kind = 0;
    uint32_t reserved0 = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t reserved1 = 0;

    static NET_ADDRESS FromIpPort(const IP_PORT& endpoint);
    // Kind 2: member `member` of the online session `sessionId`.
    static NET_ADDRESS SessionMember(uint64_t sessionId, int32_t member);

    void Clear() { *this = NET_ADDRESS(); }
    // Kinds must match; kind 0 always equal; kind 1 compares a and the
    // 16-bit port; kind 2 a, b and c; other kinds are never equal.
    bool operator==(const NET_ADDRESS& o) const;
    bool operator!=(const NET_ADDRESS& o) const { return !(*this == o); }

    // "NULL_ADDR", "%d.%d.%d.%d:%d", "{%lx:%x}" (a, b) or "BAD_ADDR", in a
    // buffer of this thread that the next call overwrites.
    const char* ToText() const;
};
static_assert(sizeof(NET_ADDRESS) == 24, "NET_ADDRESS is stored with its exact size");

}   // namespace net
