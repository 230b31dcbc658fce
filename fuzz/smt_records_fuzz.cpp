// Fuzz target for the smart objects' records between machines: any input
// is read as every record kind, bare and as the payload of a message (the
// entity context, then the record). Nothing may touch memory outside the
// buffer, and no list may be sized beyond what the input holds; a record
// that reads writes again, and what it writes reads back and writes the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/smart/smt_mp_records.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

template <class RECORD>
void RoundTrip(const uint8_t* data, uint32_t bytes)
{
    ds::BIT_STREAM stream(data, bytes);
    RECORD record;
    if (!record.Read(stream))
        return;
    ds::BIT_STREAM first(bytes + 64);
    record.Write(first);
    tvxfuzz::Check(!first.IsOverflow());
    ds::BIT_STREAM reader(first.GetData(), first.GetByteSize());
    RECORD back;
    tvxfuzz::Check(back.Read(reader));
    ds::BIT_STREAM second(bytes + 64);
    back.Write(second);
    tvxfuzz::Check(second.GetBitPos() == first.GetBitPos() &&
                   std::memcmp(second.GetData(), first.GetData(), first.GetByteSize()) == 0);
}

void ReadEveryKind(const uint8_t* data, uint32_t bytes)
{
    RoundTrip<MP_DATA_SMT_BASE>(data, bytes);
    RoundTrip<MP_DATA_SMT_USER>(data, bytes);
    RoundTrip<MP_DATA_SMT_LOGIC_SYNC>(data, bytes);
    RoundTrip<MP_DATA_SMT_SSL_EVENT>(data, bytes);
    RoundTrip<MP_SYNC_STATE_LOGIC_HOST>(data, bytes);
    RoundTrip<MP_SYNC_STATE_LOGIC_UNIT>(data, bytes);
    RoundTrip<MP_SYNC_STATE_SMT_BASE>(data, bytes);
    RoundTrip<MP_SYNC_STATE_SMT_SINGLE>(data, bytes);
    RoundTrip<MP_SYNC_STATE_SMT_GROUP>(data, bytes);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), true);
    (void)started;
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ReadEveryKind(data, bytes);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::UID, payload))
        ReadEveryKind(payload.record.Data(), uint32_t(payload.record.Count()));
    return 0;
}
