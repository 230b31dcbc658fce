/*
 * Turns IPv4 endpoints into text and text back into endpoints, keeping addresses in host byte
 * order and converting where the socket library hands one over. Parsing settles the port first,
 * then tries the host as a dotted address, and only then looks it up by name. That lookup goes
 * through one process-wide atomic pointer, so a replacement set on one thread also serves parses
 * on others.
 */
#include "engine/net/net_ip_port.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace net {

namespace {

std::atomic<HOST_LOOKUP> gIpPortLookup{nullptr};

bool IpPortParseDotted(const char* host, uint32_t& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

}   // namespace

bool SystemHostLookup(const char* host, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &answer) != 0 || answer == nullptr) {
        return false;
    }
    bool found = false;
    for (addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            found = true;
            break;
        }
    }
    // The list belongs to the caller once getaddrinfo succeeds, so both outcomes of the loop pass
    // through here.
    freeaddrinfo(answer);
    return found;
}

void SetHostLookup(HOST_LOOKUP lookup) { gIpPortLookup.store(lookup); }

const char* IP_PORT::ToText() const
{
    thread_local char buffers[2][22];
    thread_local int next = 0;
    char* out = buffers[next];
    next ^= 1;
    const unsigned a = (address >> 24) & 0xFF, b = (address >> 16) & 0xFF, c = (address >> 8) & 0xFF,
                   d = address & 0xFF;
    if (port == 0) {
        std::snprintf(out, 22, "%u.%u.%u.%u", a, b, c, d);
    } else {
        std::snprintf(out, 22, "%u.%u.%u.%u:%u", a, b, c, d, unsigned(port));
    }
    return out;
}

bool IP_PORT::FromText(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        address = 0;
        port = 0xFFFF;
        return true;
    }
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon != nullptr ? size_t(colon - text) : std::strlen(text);
    uint16_t newPort = 0xFFFF;
    if (colon != nullptr) {
        if (hostLength == 0) {
            address = 0;   // ":port" names no host, even when the port is bad
        }
        uint32_t value = 0;
        for (const char* p = colon + 1; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') {
                return false;
            }
            value = value * 10 + uint32_t(*p - '0');
            // Checked after each digit, so value is at most 65535 before the next multiply and
            // cannot wrap, however long the text is.
            if (value > 65535) {
                return false;
            }
        }
        newPort = uint16_t(value);
    }
    // Stored before the host is resolved, so a failed lookup still leaves the new port behind.
    port = newPort;
    if (hostLength == 0) {
        return true;
    }
    if (hostLength > size_t(kHostTextMax)) {
        address = 0xFFFFFFFFu;
        return false;
    }
    char host[kHostTextMax + 1];
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    uint32_t found = 0;
    if (IpPortParseDotted(host, found)) {
        address = found;
        return true;
    }
    // Loaded once, so the null test and the call use the same pointer even if SetHostLookup runs
    // in between.
    HOST_LOOKUP lookup = gIpPortLookup.load();
    if (!(lookup != nullptr ? lookup(host, found) : SystemHostLookup(host, found))) {
        address = 0xFFFFFFFFu;
        return false;
    }
    address = found;
    return true;
}

}   // namespace net
