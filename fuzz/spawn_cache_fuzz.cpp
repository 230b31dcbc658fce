// Fuzz target for the AI spawn-point cache file: any input is read as a
// cache file by gsSpawnCacheRead, in either byte order. Nothing may touch
// memory outside a buffer, leak or hang; every entry read must have a name
// of at most 99 characters and points without area; the entries read,
// written again and re-read must come back the same.
//
// Input layout:
//   byte 0      bit 0: the file is byte-swapped
//   the rest    the file
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ai/ai_spawn_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_check.h"

namespace {

bool SamePoint(const gsSPAWN_POINT& a, const gsSPAWN_POINT& b)
{
    return std::memcmp(&a.position, &b.position, sizeof(a.position)) == 0 &&
           std::memcmp(&a.vector, &b.vector, sizeof(a.vector)) == 0 && a.value == b.value && a.area == b.area;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t swap = (data[0] & 1) ? fioFLAG_SWAP : 0;
    std::vector<uint8_t> bytes(data + 1, data + size);

    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    gsSpawnCacheRead(file, entries);
    for (const gsSPAWN_CACHE_ENTRY& entry : entries) {
        tvxfuzz::Check(entry.name.Length() <= gsSPAWN_CACHE_NAME_MAX);
        for (const gsSPAWN_POINT& point : entry.points)
            tvxfuzz::Check(point.area == -1);
    }
    if (entries.IsEmpty())
        return 0;

    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | swap);
    gsSpawnCacheWrite(out, entries);
    out.Close();
    std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    fioFILE_MEM again;
    again.OpenBuffer(written.data(), int32_t(written.size()), fioFLAG_READ | swap);
    dsVECTOR<gsSPAWN_CACHE_ENTRY> reread;
    tvxfuzz::Check(gsSpawnCacheRead(again, reread));
    tvxfuzz::Check(reread.Count() == entries.Count());
    for (int32_t i = 0; i < entries.Count(); ++i) {
        tvxfuzz::Check(reread[i].name == entries[i].name);
        tvxfuzz::Check(reread[i].points.Count() == entries[i].points.Count());
        for (int32_t k = 0; k < entries[i].points.Count(); ++k)
            tvxfuzz::Check(SamePoint(reread[i].points[k], entries[i].points[k]));
    }
    return 0;
}
