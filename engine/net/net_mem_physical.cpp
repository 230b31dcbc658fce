#include "engine/net/net_mem_physical.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net {

namespace {

uint32_t MemPhysClock(void* context) { return static_cast<MEM_NETWORK*>(context)->Now(); }

}   // namespace

MEM_NETWORK::MEM_NETWORK(const MEM_NETWORK_SETTINGS& settings, uint32_t startMs)
    : settings(settings), now(startMs), random(settings.seed != 0 ? settings.seed : 1)
{
}

MEM_NETWORK::~MEM_NETWORK()
{
    std::vector<MEM_PHYSICAL*> left;
    left.swap(stations);
    for (MEM_PHYSICAL* station : left) {
        station->network = nullptr;
        delete station;
    }
}

std::unique_ptr<SCOPED_CLOCK> MEM_NETWORK::InstallClock()
{
    return std::make_unique<SCOPED_CLOCK>(&MemPhysClock, this);
}

uint32_t MEM_NETWORK::NextRandom()
{
    // xorshift32: small, seeded, the same on every machine.
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
}

MEM_PHYSICAL* MEM_NETWORK::CreateStation(const IP_PORT& local)
{
    MEM_PHYSICAL* station = new MEM_PHYSICAL(*this, local);
    stations.push_back(station);
    return station;
}

void MEM_NETWORK::Forget(MEM_PHYSICAL* station)
{
    stations.erase(std::remove(stations.begin(), stations.end(), station), stations.end());
}

bool MEM_NETWORK::IsBound(const IP_PORT& address) const
{
    for (const MEM_PHYSICAL* station : stations) {
        if (station->open && station->localAddress == address) {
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
    if (settings.lossPercent > 0 && RandomPercent() < settings.lossPercent) {
        return;
    }
    int copies = 1;
    if (settings.duplicatePercent > 0 && RandomPercent() < settings.duplicatePercent) {
        copies = 2;
    }
    for (int i = 0; i < copies; ++i) {
        DATAGRAM datagram;
        datagram.from = from;
        datagram.to = to;
        datagram.deliverAt = now + settings.delayMs;
        if (settings.reorderPercent > 0 && settings.reorderMs > 0 && RandomPercent() < settings.reorderPercent) {
            datagram.deliverAt += 1 + NextRandom() % settings.reorderMs;
        }
        datagram.serial = serial++;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        datagram.bytes.assign(bytes, bytes + length);
        flight.push_back(std::move(datagram));
    }
}

bool MEM_NETWORK::TakeFor(const IP_PORT& to, DATAGRAM& out)
{
    // The earliest deliverable datagram for `to`; times compare by the sign
    // of their difference so the clock may wrap.
    auto best = flight.end();
    for (auto it = flight.begin(); it != flight.end(); ++it) {
        if (it->to != to || int32_t(now - it->deliverAt) < 0) {
            continue;
        }
        if (best == flight.end() || int32_t(it->deliverAt - best->deliverAt) < 0 ||
            (it->deliverAt == best->deliverAt && it->serial < best->serial)) {
            best = it;
        }
    }
    if (best == flight.end()) {
        return false;
    }
    out = std::move(*best);
    flight.erase(best);
    return true;
}

MEM_PHYSICAL::~MEM_PHYSICAL()
{
    if (network != nullptr) {
        network->Forget(this);
    }
}

void MEM_PHYSICAL::Release() { delete this; }

int MEM_PHYSICAL::Open(const IP_PORT& local)
{
    if (!initialised) {
        return kPhysNotInitialised;
    }
    if (open) {
        return 0;
    }
    if (local.port != 0 && local.port != 0xFFFF) {
        localAddress.port = local.port;
    }
    if (network != nullptr && network->IsBound(localAddress)) {
        return EADDRINUSE;
    }
    open = true;
    return 0;
}

int MEM_PHYSICAL::Send(const IP_PORT& to, const void* data, int length)
{
    if (length <= 0) {
        return length;
    }
    if (!initialised || !open) {
        return kPhysNotInitialised;
    }
    if (sendFailures > 0) {
        --sendFailures;
        return sendFailure;
    }
    SENT record;
    record.time = network != nullptr ? network->Now() : 0;
    record.to = to;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    record.bytes.assign(bytes, bytes + length);
    sent.push_back(std::move(record));
    if (network != nullptr) {
        network->Carry(localAddress, to, data, length);
    }
    return 0;
}

int MEM_PHYSICAL::Receive(void* buffer, int size, int& length, IP_PORT& from)
{
    if (!initialised || !open) {
        return kPhysNotInitialised;
    }
    length = 0;
    if (receiveFailures > 0) {
        --receiveFailures;
        return receiveFailure;
    }
    if (network == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    MEM_NETWORK::DATAGRAM datagram;
    if (!network->TakeFor(localAddress, datagram)) {
        return 0;
    }
    from = datagram.from;
    if (datagram.bytes.size() > size_t(size)) {
        return kPhysNetworkError;   // too long for the buffer: lost
    }
    if (!datagram.bytes.empty()) {
        std::memcpy(buffer, datagram.bytes.data(), datagram.bytes.size());
    }
    if (PassNegotiation(datagram.bytes.data(), int(datagram.bytes.size()), from)) {
        return 0;
    }
    length = int(datagram.bytes.size());
    return 0;
}

int MEM_PHYSICAL::Resolve(const NET_ADDRESS& address, IP_PORT& out)
{
    return resolutions.Resolve(address, out, *this, resolver);
}

void MEM_PHYSICAL::OnResolved(int state, const IP_PORT& result, int entry)
{
    resolutions.OnResolved(state, result, entry);
}

}   // namespace net
