// Fuzz target for the objectives' change between machines: any input is
// read as an "MP_OBJECTIVE" payload (the static context, then the record)
// and as a bare record. Nothing may touch memory outside the buffer; a
// record that reads writes again and reads back the same fields.
#include <cstdint>
#include <cstdlib>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/world/ws_objective.h"
#include "fuzz/fuzz_check.h"

namespace {

void ReadRecord(const uint8_t* data, uint32_t bytes)
{
    ds::BIT_STREAM stream(data, bytes);
    MP_OBJECTIVE_REC record;
    if (!record.Read(stream))
        return;
    tvxfuzz::Check(record.status >= 0 && uint32_t(record.status) <= wsOBJECTIVE_MAX_WIRE_STATUS);
    ds::BIT_STREAM writer(bytes + 8);
    record.Write(writer);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    MP_OBJECTIVE_REC back;
    tvxfuzz::Check(back.Read(reader));
    tvxfuzz::Check(back.id == record.id.CStr() && back.idParent == record.idParent.CStr() &&
                   back.status == record.status && back.isRev == record.isRev);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ReadRecord(data, bytes);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::STATIC, payload))
        ReadRecord(payload.record.Data(), uint32_t(payload.record.Count()));
    return 0;
}
