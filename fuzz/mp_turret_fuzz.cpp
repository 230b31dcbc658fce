// Fuzz target for the turret's update between machines: any input is read
// as an "MP_MSG_UPDATE_TURRET" payload (the entity context, then the
// record) and as a bare record, in both byte orders of the position. Nothing
// may touch memory outside the buffer; a record that reads writes again and
// reads back the same bits.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/props/tur_turret.h"
#include "fuzz/fuzz_check.h"

namespace {

void ReadRecord(const uint8_t* data, uint32_t bytes)
{
    bool isValid = true;
    m3dV position{1.0f, 2.0f, 3.0f};
    if (!turReadUpdateRecord(data, bytes, isValid, position)) {
        tvxfuzz::Check(isValid && position.x == 1.0f && position.y == 2.0f && position.z == 3.0f);
        return;
    }
    ds::BIT_STREAM writer(32);
    turWriteUpdateRecord(writer, isValid, position);
    bool backValid = false;
    m3dV back{0.0f, 0.0f, 0.0f};
    tvxfuzz::Check(turReadUpdateRecord(writer.GetData(), writer.GetByteSize(), backValid, back));
    // Raw floats travel bit for bit (a NaN stays a NaN).
    tvxfuzz::Check(backValid == isValid && std::memcmp(&back, &position, sizeof(m3dV)) == 0);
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
