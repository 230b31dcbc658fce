// Fuzz target for the physics asset reader: any input is read as an asset.
// Nothing may touch memory outside the buffer, leak or hang; a refusal
// names its problem; an asset that reads is sound, and writing it gives
// bytes that read back to the same asset and write again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/physkit/phys_asset.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    physASSET asset;
    std::string problem;
    if (!physReadAsset(data, size, asset, &problem)) {
        tvxfuzz::Check(!problem.empty());
        return 0;
    }
    tvxfuzz::Check(physCheckAsset(asset).empty());
    std::vector<uint8_t> written;
    physWriteAsset(asset, written);
    physASSET back;
    tvxfuzz::Check(physReadAsset(written.data(), written.size(), back, &problem));
    tvxfuzz::Check(back == asset);
    std::vector<uint8_t> again;
    physWriteAsset(back, again);
    tvxfuzz::Check(again == written);
    return 0;
}
