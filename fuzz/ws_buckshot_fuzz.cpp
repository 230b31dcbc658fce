// Fuzz target for the buckshot record between machines: any input is read
// as "MP_BUCKSHOT" within the world box of no level. Nothing may touch
// memory outside the buffer; a record that reads holds a unit direction and
// a spread in [0, 90], its pellets are as many as its count, each a unit
// vector within the spread of the direction, and the same again when made
// twice.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/ds/ds_vector.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    m3dBOX box;
    box.min = {-1000.0f, -1000.0f, -1000.0f};
    box.max = {1000.0f, 1000.0f, 1000.0f};
    ds::BIT_STREAM reader(data, bytes);
    MP_BUCKSHOT_REC record;
    if (!record.Read(reader, box))
        return 0;
    tvxfuzz::Check(std::fabs(record.direction.Length() - 1.0f) < 1e-3f);
    tvxfuzz::Check(record.spread >= 0.0f && record.spread <= 90.0f);
    tvxfuzz::Check(!record.fromCamera);
    dsVECTOR<m3dV> pellets;
    wsBuckshotDirections(record, pellets);
    tvxfuzz::Check(pellets.Count() == record.count);
    // The cone's edge in cosine, with room for rounding.
    const float edge = std::cos(record.spread * 0.017453292f) - 1e-3f;
    for (const m3dV& pellet : pellets) {
        tvxfuzz::Check(std::fabs(pellet.Length() - 1.0f) < 1e-3f);
        tvxfuzz::Check(m3dV::Dot(pellet, record.direction) >= edge);
    }
    dsVECTOR<m3dV> again;
    wsBuckshotDirections(record, again);
    for (int32_t i = 0; i < pellets.Count(); ++i)
        tvxfuzz::Check(pellets[i].x == again[i].x && pellets[i].y == again[i].y && pellets[i].z == again[i].z);

    ds::BIT_STREAM writer(64);
    record.Write(writer, box);
    ds::BIT_STREAM back(writer.GetData(), writer.GetByteSize());
    MP_BUCKSHOT_REC read;
    tvxfuzz::Check(read.Read(back, box));
    tvxfuzz::Check(read.count == record.count && read.seed == record.seed && read.dspName == record.dspName);
    tvxfuzz::Check(std::fabs(read.spread - record.spread) < 0.11f);
    return 0;
}
