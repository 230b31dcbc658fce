// Fuzz target for the level's pre-placed decal lists (".scr"): any input is
// a list. Nothing may read outside the input or allocate beyond what its
// bytes can hold: every decal read takes at least its fixed bytes and its
// name's characters, and every value kept is finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/fx/fx_decal_scr.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    // The reader's messages are not what is tested.
    std::FILE* saved = stderr;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink)
        stderr = sink;
    bool cut = false;
    const std::vector<PlacedDecal> decals = fxReadPlacedDecals(bytes.data(), bytes.size(), "fuzz.scr", &cut);
    stderr = saved;
    size_t used = 4;
    for (const PlacedDecal& decal : decals) {
        used += fxPLACED_DECAL_MIN_BYTES + decal.typeName.size();
        tvxfuzz::Check(decal.position.IsFinite() && decal.normal.IsFinite());
        tvxfuzz::Check(std::isfinite(decal.size) && std::isfinite(decal.rotation));
    }
    tvxfuzz::Check(decals.empty() || used <= size);
    tvxfuzz::Check(decals.capacity() <= size / fxPLACED_DECAL_MIN_BYTES + 1);
    return 0;
}
