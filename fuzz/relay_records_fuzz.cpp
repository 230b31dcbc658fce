// Fuzz target for the relay's record readers: the first byte picks one of
// the fifteen records, the rest is read as that record, under a link's
// index table; a record that reads is written back, read again and must
// write the same bits.
#include <cstdint>
#include <cstring>

#include "engine/mp/net_relay.h"
#include "engine/mp/net_relay_records.h"
#include "fuzz/fuzz_check.h"

namespace {

const dsDATA_TYPE* RelayRecordFuzzType(uint8_t pick)
{
    const dsDATA_TYPE* types[] = {
        &mpRecordType<net::STREAMING_INIT_REC>(),   &mpRecordType<net::TOPOLOGY_REF>(),
        &mpRecordType<net::TOPOLOGY_DEREF>(),       &mpRecordType<net::TOPOLOGY_UPDATE_REC>(),
        &mpRecordType<net::DELIVERY_RECEIPT>(),     &mpRecordType<net::CLIENT_JOIN_DECLARATION>(),
        &mpRecordType<net::CLIENT_JOIN_NETWORK>(),  &mpRecordType<net::NET_CLIENT_REF>(),
        &mpRecordType<net::NET_DISCONNECT_MSG>(),   &mpRecordType<net::SET_ROUTE_PATH>(),
        &mpRecordType<net::MIGRATE_START_STRUCT>(), &mpRecordType<net::MIGRATE_FINALIZE_STRUCT>(),
        &mpRecordType<net::NETWORK_HISTORY>(),      &mpRecordType<net::BOOL_STRUCT>(),
        &mpRecordType<net::EMPTY_DATA>(),
    };
    return types[pick % 15];
}

bool RelayRecordFuzzRead(const dsDATA_TYPE* type, const uint8_t* data, uint32_t size, dsDATA& out)
{
    net::NET_STREAM stream(data, size);
    const uint64_t failures = mpRecordReadFailures();
    out.ReadTyped(type, &stream, nullptr);
    return mpRecordReadFailures() == failures && !stream.IsOverflow();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    net::RegisterRelayMessages();
    const dsDATA_TYPE* type = RelayRecordFuzzType(data[0]);
    // Sender's indices 0-3 map to 2, none, 0, 1.
    dsVECTOR<int32_t> table;
    table.Resize(4, -1);
    table[0] = 2;
    table[2] = 0;
    table[3] = 1;
    dsDATA first;
    {
        net::RELAY_TRANSLATION_SCOPE scope(&table);
        if (!RelayRecordFuzzRead(type, data + 1, uint32_t(size - 1), first))
            return 0;
    }
    // Read back without translation: the record must keep what it holds.
    net::NET_STREAM written(-1);
    type->WriteBits(first.Word(), &written, nullptr);
    tvxfuzz::Check(!written.IsOverflow());
    dsDATA second;
    tvxfuzz::Check(RelayRecordFuzzRead(type, written.GetData(), written.GetByteSize(), second));
    net::NET_STREAM again(-1);
    type->WriteBits(second.Word(), &again, nullptr);
    tvxfuzz::Check(again.GetBitPos() == written.GetBitPos());
    tvxfuzz::Check(std::memcmp(again.GetData(), written.GetData(), written.GetByteSize()) == 0);
    return 0;
}
