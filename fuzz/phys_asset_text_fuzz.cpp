// Fuzz target for the physics asset's text form: any input is read as the
// text of an asset. Nothing may touch memory outside the buffer, leak or
// hang; a refusal names its problem and leaves the asset empty; a text
// that reads gives a sound asset, whose text reads back to the same asset
// and prints again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_asset_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* start = reinterpret_cast<const char*>(data);
    physASSET asset;
    std::string problem;
    if (!physAssetFromText(start, start + size, asset, &problem)) {
        tvxfuzz::Check(!problem.empty());
        tvxfuzz::Check(asset == physASSET());
        return 0;
    }
    tvxfuzz::Check(physCheckAsset(asset).empty());
    std::string text;
    tvxfuzz::Check(physAssetToText(asset, text, &problem));
    physASSET back;
    tvxfuzz::Check(physAssetFromText(text.data(), text.data() + text.size(), back, &problem));
    tvxfuzz::Check(back == asset);
    std::string again;
    tvxfuzz::Check(physAssetToText(back, again, &problem));
    tvxfuzz::Check(again == text);
    return 0;
}
