/*
 * Moves datagrams between stations in one process through a single queue ordered by delivery time.
 * A station's Send logs the datagram and hands it to the network, which may drop, double or delay
 * it; it then waits in the queue until a station open at the target address receives it once the
 * clock has reached its time. The network owns its stations: they hold a pointer back to it, and
 * either side's destruction clears the link. Nothing here takes a lock, so network and stations
 * belong on one thread.
 */
#include "engine/net/net_mem_physical.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net {

namespace {

uint32_t MemPhysClock(void* context) { return static_cast<MEM_NETWORK*>(context)->Now(); }

}   // namespace

// Seed 0 is replaced by 1, because xorshift never leaves the state 0 and would answer 0 forever.
MEM_NETWORK::MEM_NETWORK(const MEM_NETWORK_SETTINGS& settings, uint32_t startMs)
    : m_settings(settings), m_now(startMs), m_random(settings.seed != 0 ? settings.seed : 1)
{
}

// The list is emptied and each back pointer cleared before the delete, so that a station's
// destructor does not call Forget on a network being destroyed.
MEM_NETWORK::~MEM_NETWORK()
{
    std::vector<MEM_PHYSICAL*> left;
    left.swap(m_stations);
    for (MEM_PHYSICAL* station : left) {
        station->m_network = nullptr;
        delete station;
    }
}

std::unique_ptr<SCOPED_CLOCK> MEM_NETWORK::InstallClock()
{
    return std::make_unique<SCOPED_CLOCK>(&MemPhysClock, this);
}

// From seed 1 the first value is 270369. Each draw moves the shared state on, so one extra call
// changes every later decision of a run.
uint32_t MEM_NETWORK::NextRandom()
{
    // xorshift32: small, seeded, the same on every machine.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

MEM_PHYSICAL* MEM_NETWORK::CreateStation(const IP_PORT& local)
{
    MEM_PHYSICAL* station = new MEM_PHYSICAL(*this, local);
    m_stations.push_back(station);
    return station;
}

void MEM_NETWORK::Forget(MEM_PHYSICAL* station)
{
    m_stations.erase(std::remove(m_stations.begin(), m_stations.end(), station), m_stations.end());
}

// A closed station keeps its address but does not occupy it, so another may open there.
bool MEM_NETWORK::IsBound(const IP_PORT& address) const
{
    for (const MEM_PHYSICAL* station : m_stations) {
        if (station->m_open && station->m_localAddress == address) {
            return true;
        }
    }
    return false;
}

void MEM_NETWORK::Inject(const IP_PORT& from, const IP_PORT& to, const void* data, int length)
{
    Carry(from, to, data, length);
}

void MEM_NETWORK::Carry(const IP_PORT& from, const IP_PORT& to, const void* data, int length)
{
    if (length < 0 || (length > 0 && data == nullptr)) {
        return;
    }
    // A setting of 0 draws no random number, so switching one on also shifts the draws that the
    // others see.
    if (m_settings.lossPercent > 0 && RandomPercent() < m_settings.lossPercent) {
        return;
    }
    int copies = 1;
    if (m_settings.duplicatePercent > 0 && RandomPercent() < m_settings.duplicatePercent) {
        copies = 2;
    }
    // Each copy draws its own delay, so a duplicate can arrive well apart from its twin.
    for (int i = 0; i < copies; ++i) {
        DATAGRAM datagram;
        datagram.from = from;
        datagram.to = to;
        datagram.deliverAt = m_now + m_settings.delayMs;
        if (m_settings.reorderPercent > 0 && m_settings.reorderMs > 0 && RandomPercent() < m_settings.reorderPercent) {
            // With reorderMs 20 this adds 1 to 20 ms, which lets datagrams sent later overtake
            // this one.
            datagram.deliverAt += 1 + NextRandom() % m_settings.reorderMs;
        }
        datagram.serial = m_serial++;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        datagram.bytes.assign(bytes, bytes + length);
        m_flight.push_back(std::move(datagram));
    }
}

bool MEM_NETWORK::TakeFor(const IP_PORT& to, DATAGRAM& out)
{
    // The earliest deliverable datagram for `to`; times compare by the sign
    // of their difference so the clock may wrap.
    auto best = m_flight.end();
    for (auto it = m_flight.begin(); it != m_flight.end(); ++it) {
        // At time 5 a datagram due at 0xFFFFFFFB gives a difference of 10 and counts as due,
        // although its number is larger.
        if (it->to != to || int32_t(m_now - it->deliverAt) < 0) {
            continue;
        }
        // Equal times fall back to the serial, which keeps datagrams in the order they were sent.
        if (best == m_flight.end() || int32_t(it->deliverAt - best->deliverAt) < 0 ||
            (it->deliverAt == best->deliverAt && it->serial < best->serial)) {
            best = it;
        }
    }
    if (best == m_flight.end()) {
        return false;
    }
    out = std::move(*best);
    m_flight.erase(best);
    return true;
}

MEM_PHYSICAL::~MEM_PHYSICAL()
{
    if (m_network != nullptr) {
        m_network->Forget(this);
    }
}

void MEM_PHYSICAL::Release() { delete this; }

int MEM_PHYSICAL::Open(const IP_PORT& local)
{
    if (!m_initialised) {
        return kPhysNotInitialised;
    }
    if (m_open) {
        return 0;
    }
    // Only the port is taken from local, never its address; ports 0 and 0xFFFF keep the one the
    // station was created with.
    if (local.port != 0 && local.port != 0xFFFF) {
        m_localAddress.port = local.port;
    }
    if (m_network != nullptr && m_network->IsBound(m_localAddress)) {
        return EADDRINUSE;
    }
    m_open = true;
    return 0;
}

int MEM_PHYSICAL::Send(const IP_PORT& to, const void* data, int length)
{
    if (length <= 0) {
        return length;
    }
    if (!m_initialised || !m_open) {
        return kPhysNotInitialised;
    }
    // A forced failure uses up one count and leaves no trace in the log or on the network.
    if (m_sendFailures > 0) {
        --m_sendFailures;
        return m_sendFailure;
    }
    SENT record;
    record.time = m_network != nullptr ? m_network->Now() : 0;
    record.to = to;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    record.bytes.assign(bytes, bytes + length);
    // Logged before the network decides on loss, so GetSent also lists datagrams that never
    // arrive.
    m_sent.push_back(std::move(record));
    if (m_network != nullptr) {
        m_network->Carry(m_localAddress, to, data, length);
    }
    return 0;
}

int MEM_PHYSICAL::Receive(void* buffer, int size, int& length, IP_PORT& from)
{
    if (!m_initialised || !m_open) {
        return kPhysNotInitialised;
    }
    length = 0;
    if (m_receiveFailures > 0) {
        --m_receiveFailures;
        return m_receiveFailure;
    }
    if (m_network == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    MEM_NETWORK::DATAGRAM datagram;
    if (!m_network->TakeFor(m_localAddress, datagram)) {
        return 0;
    }
    from = datagram.from;
    // The datagram has already left the queue, so a retry with a larger buffer cannot get it back;
    // from still names its sender.
    if (datagram.bytes.size() > size_t(size)) {
        return kPhysNetworkError;   // too long for the buffer: lost
    }
    if (!datagram.bytes.empty()) {
        std::memcpy(buffer, datagram.bytes.data(), datagram.bytes.size());
    }
    // A datagram claimed by the negotiation leaves length at 0, which looks to the caller like an
    // empty queue.
    if (PassNegotiation(datagram.bytes.data(), int(datagram.bytes.size()), from)) {
        return 0;
    }
    length = int(datagram.bytes.size());
    return 0;
}

int MEM_PHYSICAL::Resolve(const NET_ADDRESS& address, IP_PORT& out)
{
    return m_resolutions.Resolve(address, out, *this, m_resolver);
}

void MEM_PHYSICAL::OnResolved(int state, const IP_PORT& result, int entry)
{
    m_resolutions.OnResolved(state, result, entry);
}

// The answer arrives through OnResolved before this returns. The session id is split into a (low
// half) and b (high half), and c is the member: base port 7000 and member 3 give port 7003.
int MEM_SESSION_RESOLVER::Resolve(const NET_ADDRESS& address, PHYSICAL& transport, int entry)
{
    const bool known = address.kind == 2 && address.a == uint32_t(m_sessionId) &&
                       address.b == uint32_t(m_sessionId >> 32) && address.c < uint32_t(m_members);
    transport.OnResolved(known ? 1 : -1, IP_PORT(m_host, uint16_t(m_basePort + (known ? address.c : 0))), entry);
    return 1;
}

}   // namespace net
