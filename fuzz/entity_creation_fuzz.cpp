// Fuzz target for a syncable entity's records from the wire: any input is
// read as a received entity creation record, in both byte orders, and as
// the records of the property's placement and floating host messages,
// bare and behind an entity context. Nothing may touch memory outside the
// buffer; a creation record that reads writes again and reads back the
// same, and a placement that reads is finite.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mpactor/mp_entity_creation.h"
#include "engine/mpactor/prop_syncable.h"
#include "fuzz/fuzz_check.h"

namespace {

void ReadCreation(const uint8_t* data, uint32_t bytes, bool swap)
{
    ds::BIT_STREAM stream(data, bytes);
    stream.SetByteSwap(swap);
    DEFAULT_ENTITY_CREATION_DATA record;
    if (!record.Read(stream))
        return;
    ds::BIT_STREAM writer(1024);
    writer.SetByteSwap(swap);
    record.Write(writer);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    reader.SetByteSwap(swap);
    DEFAULT_ENTITY_CREATION_DATA back;
    tvxfuzz::Check(back.Read(reader));
    tvxfuzz::Check(back.className == record.className && back.name == record.name && back.nameTpl == record.nameTpl);
    tvxfuzz::Check(std::memcmp(&back.position, &record.position, sizeof(m3dV)) == 0);
    tvxfuzz::Check(std::memcmp(&back.rotation, &record.rotation, sizeof(m3dQUAT)) == 0);
    tvxfuzz::Check(back.createFromScene == record.createFromScene);
}

void ReadMessages(const uint8_t* data, uint32_t bytes)
{
    m3dMATR matrix;
    if (mpReadTransportRecord(data, bytes, matrix))
        for (int i = 0; i < 16; ++i)
            tvxfuzz::Check(std::isfinite((&matrix.m[0][0])[i]));
    uint8_t counter = 0;
    if (mpReadDeclareHostRecord(data, bytes, counter))
        tvxfuzz::Check(bytes == 1 && counter == data[0]);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ReadCreation(data, bytes, false);
    ReadCreation(data, bytes, true);
    ReadMessages(data, bytes);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::UID, payload))
        ReadMessages(payload.record.Data(), uint32_t(payload.record.Count()));
    return 0;
}
