// Fuzz target for the connection table and its handshake: the input is cut
// into datagrams from three senders (the one established peer and two
// strangers) into a table over the in-memory network, with the clock moved
// between them. Nothing may crash, every event must be well formed, and the
// table must keep its records within bounds.
//
// Input: a sequence of chunks {control byte, length byte, bytes}. Control
// bits 0-1 choose the sender (0 the established peer, 1 and 2 strangers, 3
// the peer again); bit 2 prefixes the bytes with the handshake magic and
// this build's protocol value, so that deep paths are easy to reach; bits
// 3-7 times 64 are the milliseconds the clock moves before the update.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/net_conn_table.h"
#include "engine/net/net_mem_physical.h"
#include "fuzz/fuzz_check.h"

namespace {

net::STATION NetFuzzStation(uint8_t seed)
{
    net::STATION station;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = uint8_t(seed * 31 + i);
    }
    std::memcpy(&station.id, bytes, 16);
    return station;
}

void NetFuzzCheckEvents(net::CONN_TABLE& table)
{
    while (auto event = table.PollEvent()) {
        tvxfuzz::Check(event->kind >= 0 && event->kind <= 4);
        tvxfuzz::Check(event->connection >= 0 && event->connection < table.GetRecordCount());
        tvxfuzz::Check(event->data.size() <= 1508);
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t protocol = 77;
    net::SetProtocolValue(protocol);
    net::MEM_NETWORK network(net::MEM_NETWORK_SETTINGS(), 0xFFFFF000u);
    auto clock = network.InstallClock();
    const net::IP_PORT addressA(0x7F000001u, 7777), addressB(0x7F000002u, 7777);
    net::MEM_PHYSICAL* physA = network.CreateStation(addressA);
    net::MEM_PHYSICAL* physB = network.CreateStation(addressB);
    physA->Init();
    physB->Init();
    physA->Open(addressA);
    physB->Open(addressB);
    net::CONN_TABLE a(*physA, NetFuzzStation(1));
    net::CONN_TABLE b(*physB, NetFuzzStation(2));
    a.Connect(addressB, 1);
    for (int i = 0; i < 40; ++i) {
        a.Update();
        b.Update();
        network.Advance(1);
    }
    NetFuzzCheckEvents(a);
    NetFuzzCheckEvents(b);

    const net::IP_PORT senders[4] = {addressA, net::IP_PORT(0x7F000003u, 1), net::IP_PORT(0x7F000004u, 2), addressA};
    size_t at = 0;
    std::vector<uint8_t> datagram;
    while (at + 2 <= size) {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        datagram.clear();
        if (control & 0x04) {
            const uint8_t head[10] = {'Q', 'M', 'E', 'N', 'E', 'G', uint8_t(protocol), 0, 0, 0};
            datagram.insert(datagram.end(), head, head + 10);
        }
        datagram.insert(datagram.end(), data + at, data + at + length);
        at += length;
        network.Inject(senders[control & 3], addressB, datagram.data(), int(datagram.size()));
        network.Advance(uint32_t(control >> 3) * 64u);
        b.Update();
        a.Update();
        NetFuzzCheckEvents(b);
        NetFuzzCheckEvents(a);
        tvxfuzz::Check(b.GetRecordCount() <= int(size) + 4);
    }
    return 0;
}
