/*
 * Holds what transports share: filtering out negotiation datagrams and tracking address
 * resolutions. A caller polls RESOLVE_TABLE::Resolve with the same address; the first call claims
 * an entry and starts the resolver, OnResolved stores the outcome by entry index, and a later call
 * collects it and frees the entry. The negotiation receiver and its counter are shared by the
 * whole process.
 */
#include "engine/net/net_physical.h"

#include <atomic>
#include <cstring>

namespace net {

namespace {

const uint8_t kPhysNegotiationMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
NEGOTIATION_RECEIVER gPhysNegotiationReceiver = nullptr;
void* gPhysNegotiationContext = nullptr;
std::atomic<uint32_t> gPhysNegotiationCount{0};

}   // namespace

int PHYSICAL::MakeAddress(const IP_PORT& endpoint, NET_ADDRESS& out)
{
    out.a = endpoint.address;
    // Only the low half is replaced: b = 0x12340000 with port 27015 (0x6987) becomes 0x12346987.
    out.b = (out.b & 0xFFFF0000u) | endpoint.port;
    return 1;
}

void SetNegotiationReceiver(NEGOTIATION_RECEIVER receiver, void* context)
{
    gPhysNegotiationReceiver = receiver;
    gPhysNegotiationContext = context;
}

bool PassNegotiation(const uint8_t* data, int length, const IP_PORT& from)
{
    // The length is tested first, so the comparison never reads past a short datagram.
    if (data == nullptr || length <= 5 || std::memcmp(data, kPhysNegotiationMagic, 6) != 0) {
        return false;
    }
    gPhysNegotiationCount.fetch_add(1);
    if (gPhysNegotiationReceiver != nullptr) {
        gPhysNegotiationReceiver(gPhysNegotiationContext, data, length, from);
    }
    return true;
}

uint32_t GetNegotiationCount() { return gPhysNegotiationCount.load(); }

int RESOLVE_TABLE::Resolve(const NET_ADDRESS& address, IP_PORT& out, PHYSICAL& transport, RESOLVE_IFACE* resolver)
{
    if (address.kind == 0) {
        return -1;
    }
    if (address.kind == 1) {
        out = IP_PORT(address.a, uint16_t(address.b));
        return 1;
    }
    if (address.kind != 2) {
        return -1;   // a bad address resolves to nothing
    }
    int freeEntry = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        ENTRY& entry = m_entries[i];
        if (entry.key.kind == 0) {
            if (freeEntry < 0) {
                freeEntry = int(i);
            }
            continue;
        }
        if (entry.key == address) {
            if (entry.state == 0) {
                return 0;
            }
            const int state = entry.state;
            if (state > 0) {
                out = entry.result;
            }
            // The outcome is handed out once; asking again after this starts a new resolution.
            entry.key.Clear();
            return state;
        }
    }
    if (freeEntry < 0) {
        m_entries.emplace_back();
        freeEntry = int(m_entries.size()) - 1;
    }
    ENTRY& entry = m_entries[size_t(freeEntry)];
    // The entry must be complete before the resolver runs, since it may call OnResolved for it
    // before returning.
    entry.state = 0;
    entry.key = address;
    entry.result.Reset();
    if (resolver == nullptr) {
        entry.state = -1;   // nobody can resolve it: failed at once
        return -1;
    }
    if (resolver->Resolve(address, transport, freeEntry) == 0) {
        return 0;
    }
    // The resolver has already reported through OnResolved.
    const ENTRY& done = m_entries[size_t(freeEntry)];
    if (done.state > 0) {
        out = done.result;
    }
    return done.state;
}

void RESOLVE_TABLE::OnResolved(int state, const IP_PORT& result, int entry)
{
    if (entry < 0 || size_t(entry) >= m_entries.size()) {
        return;
    }
    m_entries[size_t(entry)].state = state;
    if (state > 0) {
        m_entries[size_t(entry)].result = result;
    }
}

}   // namespace net
