// Fuzz target for the vehicle's route start between machines: any input is
// read as an "MP_VEHICLE_START_ROUTE" payload (the entity's id, then the
// record) and as a bare start record and vehicle record. Nothing may touch
// memory outside the buffer; a record that reads writes again and reads back
// the same fields.
#include <cstdint>
#include <cstdlib>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/world/ws_vehicle.h"
#include "fuzz/fuzz_check.h"

namespace {

void ReadStartRecord(const uint8_t* data, uint32_t bytes)
{
    ds::BIT_STREAM stream(data, bytes);
    MP_VEHICLE_START_ROUTE_DATA record;
    if (!record.Read(stream))
        return;
    ds::BIT_STREAM writer(bytes + 8);
    record.Write(writer);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    MP_VEHICLE_START_ROUTE_DATA back;
    tvxfuzz::Check(back.Read(reader));
    tvxfuzz::Check(back.nameActor == record.nameActor.CStr() && back.nameAnimation == record.nameAnimation.CStr() &&
                   back.isCycled == record.isCycled);
}

void ReadSyncRecord(const uint8_t* data, uint32_t bytes)
{
    ds::BIT_STREAM stream(data, bytes);
    MP_VEHICLE_SYNC_DATA record;
    if (!record.Read(stream))
        return;
    ds::BIT_STREAM writer(bytes + 8);
    record.Write(writer);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    MP_VEHICLE_SYNC_DATA back;
    tvxfuzz::Check(back.Read(reader) && back.entityName == record.entityName.CStr());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ReadStartRecord(data, bytes);
    ReadSyncRecord(data, bytes);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::UID, payload))
        ReadStartRecord(payload.record.Data(), uint32_t(payload.record.Count()));
    return 0;
}
