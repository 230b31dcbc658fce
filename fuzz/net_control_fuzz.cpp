// Fuzz target for the membership protocol's control messages: two stations
// over the in-memory network, the second with one open session row and a
// link to the first; the input is cut into control-slot payloads handed to
// that link, with a tick of both stations after each and every JOIN request
// accepted. Nothing may crash, no row may open, and the link's slots bound
// the connections it carries.
//
// Input: a sequence of chunks {length byte, bytes}.
#include <cstdint>
#include <memory>

#include "engine/net/net_mem_physical.h"
#include "engine/net/net_station_context.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr uint64_t kControlFuzzSession = 0x0123456789ABCDEFull;

void ControlFuzzStep(net::MEM_NETWORK& network, net::STATION_CONTEXT& a, net::STATION_CONTEXT& b, int rowA, int rowB)
{
    network.Advance(33);
    a.GetCommMgr()->Update();
    b.GetCommMgr()->Update();
    while (net::COMM_MESSAGE_REF message = b.GetCommMgr()->PopMessage(rowB)) {
        if (message->kind == net::COMM_JOIN_REQUEST) {
            b.GetCommMgr()->Accept(message->connection);
        }
    }
    while (a.GetCommMgr()->PopMessage(rowA) != nullptr) {
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net::MEM_NETWORK network(net::MEM_NETWORK_SETTINGS(), 1000);
    auto clock = network.InstallClock();
    const net::IP_PORT addressA(0x7F000001u, 7601);
    const net::IP_PORT addressB(0x7F000001u, 7602);
    net::STATION_CONTEXT a(network.CreateStation(addressA), addressA);
    net::STATION_CONTEXT b(network.CreateStation(addressB), addressB);
    const int rowA = a.GetCommMgr()->OpenSession(-1, 1, "a", 1, kControlFuzzSession + 1);
    const int rowB = b.GetCommMgr()->OpenSession(-1, 1, "b", 1, kControlFuzzSession);
    a.GetCommMgr()->Reach(rowA, net::NET_ADDRESS::FromIpPort(addressB));
    for (int i = 0; i < 20; ++i) {
        ControlFuzzStep(network, a, b, rowA, rowB);
    }
    const net::COMM_LINK* link = b.GetCommMgr()->GetLink(0);
    tvxfuzz::Check(link != nullptr && (link->flags & net::LINK_CONNECTED));

    size_t at = 0;
    while (at < size) {
        size_t length = data[at++];
        if (length > size - at) {
            length = size - at;
        }
        ds::BIT_STREAM content(data + at, uint32_t(length));
        b.GetCommMgr()->TakeControl(0, content);
        ControlFuzzStep(network, a, b, rowA, rowB);
        tvxfuzz::Check(b.GetCommMgr()->GetSessionCount() == 1);
        tvxfuzz::Check(b.GetCommMgr()->GetConnectionCount() <= net::kStreamMaxSlots);
        const net::COMM_LINK* carrier = b.GetCommMgr()->GetLink(0);
        tvxfuzz::Check(carrier->pendingControl.GetByteSize() + carrier->inFlightControl.GetByteSize() <=
                       uint32_t(net::kCommControlMaxBytes));
        at += length;
    }
    for (int i = 0; i < 40; ++i) {
        ControlFuzzStep(network, a, b, rowA, rowB);
    }
    return 0;
}
