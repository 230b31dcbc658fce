// Fuzz target for the projectile record between machines: any input is read
// as PJL_SYNC_DATA in both byte orders. Nothing may touch memory outside the
// buffer; a record that reads holds a unit direction, writes again and reads
// back to the same fields.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/attack/pjl_sync.h"
#include "fuzz/fuzz_check.h"

namespace {

void Read(const uint8_t* data, uint32_t bytes, bool swap)
{
    ds::BIT_STREAM reader(data, bytes);
    reader.SetByteSwap(swap);
    PJL_SYNC_DATA record;
    if (!record.Read(reader))
        return;
    tvxfuzz::Check(std::isfinite(record.position.x) && std::isfinite(record.position.y) &&
                   std::isfinite(record.position.z));
    tvxfuzz::Check(std::fabs(record.direction.Length() - 1.0f) < 1e-3f);
    ds::BIT_STREAM writer(128);
    writer.SetByteSwap(swap);
    record.Write(writer);
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    again.SetByteSwap(swap);
    PJL_SYNC_DATA back;
    tvxfuzz::Check(back.Read(again));
    tvxfuzz::Check(back.dspName == record.dspName && back.senderId == record.senderId &&
                   back.shooterId == record.shooterId && back.launchFlag == record.launchFlag);
    // Raw floats travel bit for bit (a NaN stays a NaN).
    tvxfuzz::Check(std::memcmp(&back.lifeTime, &record.lifeTime, sizeof(float)) == 0 &&
                   std::memcmp(&back.dmgScale, &record.dmgScale, sizeof(float)) == 0);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    Read(data, bytes, false);
    Read(data, bytes, true);
    return 0;
}
