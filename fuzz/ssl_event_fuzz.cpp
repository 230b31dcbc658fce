// Fuzz target for synchronised script events from the wire: any input is
// read as the record of "MP_SSL_EVENT" (event name and named list) and of
// "MP_SSL_EVENT2" (event name and value list), bare and behind an entity
// context. Nothing may touch memory outside the buffer, and a record that
// reads writes again and reads back with the same name and entry count.
#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "fuzz/fuzz_check.h"

namespace {

void ReadEvents(const dsVECTOR<uint8_t>& record)
{
    dsSTRID name;
    dsVECTOR_PARAM_LIST params;
    if (mpReadSslEventRecord(record, name, params)) {
        dsVECTOR<uint8_t> again;
        if (mpWriteSslEventRecord(name.IsValid() ? name.GetStr() : "", params, again)) {
            dsSTRID nameBack;
            dsVECTOR_PARAM_LIST back;
            tvxfuzz::Check(mpReadSslEventRecord(again, nameBack, back));
            tvxfuzz::Check(nameBack == name && back.Count() == params.Count());
        }
    }
    dsREF_VECTOR values;
    if (mpReadSslEventValuesRecord(record, name, values)) {
        dsVECTOR<uint8_t> again;
        if (mpWriteSslEventValuesRecord(name.IsValid() ? name.GetStr() : "", values, again)) {
            dsSTRID nameBack;
            dsREF_VECTOR back;
            tvxfuzz::Check(mpReadSslEventValuesRecord(again, nameBack, back));
            tvxfuzz::Check(nameBack == name && back.GetCount() == values.GetCount());
        }
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    dsVECTOR<uint8_t> record;
    for (uint32_t i = 0; i < bytes; ++i)
        record.Push(data[i]);
    ReadEvents(record);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::UID, payload))
        ReadEvents(payload.record);
    return 0;
}
