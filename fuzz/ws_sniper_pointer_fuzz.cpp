// Fuzz target for the sniper pointer record between machines: any input is
// read as "MP_SNIPER_POINTER" within a level box and within the all-zero box
// of no level. Nothing may touch memory outside the buffer; a record that
// reads holds a finite point inside its box (the zero vector in the zero
// box) and writes again to a record that reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/player/ws_plr_weapon_sync.h"
#include "fuzz/fuzz_check.h"

namespace {

bool Inside(const m3dV& p, const m3dBOX& box)
{
    const float slack = 1e-3f;
    return p.x >= box.min.x - slack && p.x <= box.max.x + slack && p.y >= box.min.y - slack &&
           p.y <= box.max.y + slack && p.z >= box.min.z - slack && p.z <= box.max.z + slack;
}

void Read(const uint8_t* data, uint32_t bytes, const m3dBOX& box)
{
    ds::BIT_STREAM reader(data, bytes);
    wsSNIPER_POINTER_REC record;
    if (!record.Read(reader, box))
        return;
    tvxfuzz::Check(std::isfinite(record.point.x) && std::isfinite(record.point.y) && std::isfinite(record.point.z));
    tvxfuzz::Check(Inside(record.point, box));
    ds::BIT_STREAM writer(64);
    record.Write(writer, box);
    tvxfuzz::Check(!writer.IsOverflow());
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    wsSNIPER_POINTER_REC back;
    tvxfuzz::Check(back.Read(again, box));
    tvxfuzz::Check(back.holder == record.holder && back.weapon == record.weapon && back.visible == record.visible);
    tvxfuzz::Check(std::fabs(back.point.x - record.point.x) < 0.05f &&
                   std::fabs(back.point.y - record.point.y) < 0.05f &&
                   std::fabs(back.point.z - record.point.z) < 0.05f);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    m3dBOX level;
    level.min = {-120.0f, -8.0f, -300.0f};
    level.max = {150.0f, 40.0f, 90.0f};
    m3dBOX none;
    none.min = {0.0f, 0.0f, 0.0f};
    none.max = {0.0f, 0.0f, 0.0f};
    Read(data, bytes, level);
    Read(data, bytes, none);
    return 0;
}
