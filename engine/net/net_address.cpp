/*
 * Builds, compares and prints addresses whose fields mean different things for each kind. The two
 * factories set the fields of their kind and leave the rest zero; comparison and text both branch
 * on the same kind, so a new kind needs a case in each.
 */
#include "engine/net/net_address.h"

#include <cinttypes>
#include <cstdio>

namespace net {

NET_ADDRESS NET_ADDRESS::FromIpPort(const IP_PORT& endpoint)
{
    NET_ADDRESS out;
    out.kind = 1;
    out.a = endpoint.address;
    out.b = endpoint.port;
    return out;
}

NET_ADDRESS NET_ADDRESS::SessionMember(uint64_t sessionId, int32_t member)
{
    NET_ADDRESS out;
    out.kind = 2;
    // The low half goes first: 0x1122334455667788 gives a = 0x55667788 and b = 0x11223344.
    out.a = uint32_t(sessionId);
    out.b = uint32_t(sessionId >> 32);
    out.c = uint32_t(member);
    return out;
}

bool NET_ADDRESS::operator==(const NET_ADDRESS& o) const
{
    if (kind != o.kind) {
        return false;
    }
    switch (kind) {
    case 0: return true;
    // Bits of b above the port are ignored, as they are in the text.
    case 1: return a == o.a && uint16_t(b) == uint16_t(o.b);
    case 2: return a == o.a && b == o.b && c == o.c;
    default: return false;
    }
}

const char* NET_ADDRESS::ToText() const
{
    thread_local char text[40];
    switch (kind) {
    case 0: std::snprintf(text, sizeof text, "NULL_ADDR"); break;
    case 1:
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", unsigned(a >> 24), unsigned((a >> 16) & 0xFF),
                      unsigned((a >> 8) & 0xFF), unsigned(a & 0xFF), unsigned(b & 0xFFFF));
        break;
    // The member id is not printed, so two members of one session read alike although they compare
    // unequal.
    case 2: std::snprintf(text, sizeof text, "{%" PRIx32 ":%" PRIx32 "}", a, b); break;
    default: std::snprintf(text, sizeof text, "BAD_ADDR"); break;
    }
    return text;
}

}   // namespace net
