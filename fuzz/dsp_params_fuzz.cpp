// Fuzz target for the damage records' wire readers: any input is read as
// dispatch parameters and as a hit record. Nothing may touch memory
// outside the buffer; a record that reads holds only finite values in range,
// writes again and reads back to the same fields.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/damage/dmg_hurt_message.h"
#include "engine/damage/dsp_params.h"
#include "fuzz/fuzz_check.h"

namespace {

bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Params(const uint8_t* data, uint32_t bytes)
{
    ds::BIT_STREAM reader(data, bytes);
    dspPARAMS params;
    if (!params.Read(reader)) {
        tvxfuzz::Check(params.dmgScale == 1.0f && params.radius == 0.0f && !params.IsValid());
        return;
    }
    tvxfuzz::Check(Finite(params.direction) && std::fabs(params.direction.x) <= 1.0f);
    tvxfuzz::Check(std::isfinite(params.dmgScale) && std::isfinite(params.radius));
    ds::BIT_STREAM writer(64);
    params.Write(writer);
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    dspPARAMS back;
    tvxfuzz::Check(back.Read(again));
    tvxfuzz::Check(back.typeGun == params.typeGun && back.typeToolGun == params.typeToolGun);
    tvxfuzz::Check(back.dmgScale == params.dmgScale && back.isDirectHit == params.isDirectHit);
    tvxfuzz::Check(back.senderNetId == params.senderNetId && back.shooterNetId == params.shooterNetId);
    tvxfuzz::Check(back.isSenderItem == params.isSenderItem);
}

void Hurt(const uint8_t* data, uint32_t bytes)
{
    ds::BIT_STREAM reader(data, bytes);
    HURT_MESSAGE message;
    if (!message.Read(reader))
        return;
    tvxfuzz::Check(std::isfinite(message.amount) && message.boneId >= -1 && message.partIndex >= -1 &&
                   message.partIndex <= 32767);
    ds::BIT_STREAM writer(64);
    message.Write(writer);
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    HURT_MESSAGE back;
    tvxfuzz::Check(back.Read(again));
    tvxfuzz::Check(back.amount == message.amount && back.dmgTypeName == message.dmgTypeName &&
                   back.typeGun == message.typeGun);
    tvxfuzz::Check(back.senderId == message.senderId && back.boneId == message.boneId &&
                   back.partIndex == message.partIndex);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    Params(data, bytes);
    Hurt(data, bytes);
    return 0;
}
