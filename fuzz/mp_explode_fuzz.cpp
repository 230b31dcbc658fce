// Fuzz target for the explosive's message between machines: any input is
// read as an "MP_EXPLODE" payload (the entity context, then the record) and
// as a bare record. Nothing may touch memory outside the buffer; an id that
// reads writes again and reads back the same.
#include <cstdint>
#include <cstdlib>

#include "engine/attack/prop_expl.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "fuzz/fuzz_check.h"

namespace {

void ReadRecord(const uint8_t* data, uint32_t bytes)
{
    int32_t id = 7;
    if (!propReadExplodeData(data, bytes, id)) {
        tvxfuzz::Check(id == 7);
        return;
    }
    ds::BIT_STREAM writer(16);
    propWriteExplodeData(writer, id);
    int32_t back = 0;
    tvxfuzz::Check(propReadExplodeData(writer.GetData(), writer.GetByteSize(), back) && back == id);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ReadRecord(data, bytes);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::UID, payload))
        ReadRecord(payload.record.Data(), uint32_t(payload.record.Count()));
    return 0;
}
