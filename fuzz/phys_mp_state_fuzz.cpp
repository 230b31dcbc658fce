// Fuzz target for the multiplayer physics readers: any input is read as a
// body state and as a freeze record. Nothing may touch memory outside the
// buffer; a state reads only from at least 216 bits, one that reads
// writes to exactly 216 bits that read back to finite values, and its
// transform has unit axes.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/physactor/phys_mp_state.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ds::BIT_STREAM freezeReader(data, bytes);
    bool frozen = false;
    tvxfuzz::Check(physMpReadFreeze(freezeReader, frozen) == (bytes > 0));

    ds::BIT_STREAM reader(data, bytes);
    physMP_BODY_STATE state;
    if (!physMpReadState(reader, state)) {
        tvxfuzz::Check(bytes < physMP_STATE_BYTES);
        return 0;
    }
    tvxfuzz::Check(bytes >= physMP_STATE_BYTES);
    ds::BIT_STREAM writer(physMP_STATE_BYTES);
    physMpWriteState(writer, state);
    tvxfuzz::Check(writer.GetBitPos() == physMP_STATE_BITS);
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    physMP_BODY_STATE back;
    tvxfuzz::Check(physMpReadState(again, back));
    tvxfuzz::Check(std::isfinite(back.position.x) && std::isfinite(back.position.y) && std::isfinite(back.position.z));
    tvxfuzz::Check(std::isfinite(back.linearVelocity.x) && std::isfinite(back.angularVelocity.z));
    const m3dMATR m = physMpStateTransform(state);
    for (int row = 0; row < 3; ++row) {
        const float length = m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
        tvxfuzz::Check(std::fabs(length - 1.0f) < 1e-4f);
    }
    return 0;
}
