// Fuzz target for the swarm rocket's records between machines: any input is
// read as SWARM_PJL_SYNC_DATA and as the collision record, in both byte
// orders. Nothing may touch memory outside the buffer; a record that reads
// writes again and reads back to the same fields, its raw floats bit for
// bit.
#include <cstdint>
#include <cstring>

#include "engine/world/ws_pjl_swarm_sync.h"
#include "fuzz/fuzz_check.h"

namespace {

bool SameBits(const m3dV& a, const m3dV& b) { return std::memcmp(&a, &b, sizeof(m3dV)) == 0; }

void Launch(const uint8_t* data, uint32_t bytes, bool swap)
{
    ds::BIT_STREAM reader(data, bytes);
    reader.SetByteSwap(swap);
    SWARM_PJL_SYNC_DATA record;
    if (!record.Read(reader))
        return;
    ds::BIT_STREAM writer(256);
    writer.SetByteSwap(swap);
    record.Write(writer);
    tvxfuzz::Check(!writer.IsOverflow());
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    again.SetByteSwap(swap);
    SWARM_PJL_SYNC_DATA back;
    tvxfuzz::Check(back.Read(again));
    tvxfuzz::Check(back.dspName == record.dspName && back.senderId == record.senderId &&
                   back.shooterId == record.shooterId);
    tvxfuzz::Check(SameBits(back.target, record.target) && SameBits(back.aim, record.aim) &&
                   SameBits(back.up, record.up) && SameBits(back.side, record.side));
}

void Collide(const uint8_t* data, uint32_t bytes, bool swap)
{
    ds::BIT_STREAM reader(data, bytes);
    reader.SetByteSwap(swap);
    wsSWARM_COLLIDE_DATA record;
    if (!record.Read(reader))
        return;
    ds::BIT_STREAM writer(256);
    writer.SetByteSwap(swap);
    record.Write(writer);
    tvxfuzz::Check(!writer.IsOverflow());
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    again.SetByteSwap(swap);
    wsSWARM_COLLIDE_DATA back;
    tvxfuzz::Check(back.Read(again));
    tvxfuzz::Check(back.hasHit == record.hasHit && SameBits(back.position, record.position));
    if (record.hasHit)
        tvxfuzz::Check(back.params.typeGun == record.params.typeGun &&
                       back.params.senderNetId == record.params.senderNetId);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    for (const bool swap : {false, true}) {
        Launch(data, bytes, swap);
        Collide(data, bytes, swap);
    }
    return 0;
}
