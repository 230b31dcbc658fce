// Fuzz target for the saves payload ("saves.dat" inside its container):
// any bytes are read without touching memory outside them, for every
// content mask; a payload that reads writes back into one that reads to
// the same save data.
#include <cstdint>
#include <vector>

#include "engine/ps/ps_section_equal.h"
#include "engine/user/gs_user_saves_payload.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    for (const int mask : {gsSAVES_CONTENT_SAVEDATA, gsSAVES_CONTENT_TROPHY_SYS, gsSAVES_CONTENT_ALL}) {
        gsSAVES_PAYLOAD payload;
        dsSTRING error;
        if (!gsReadSavesPayload(bytes.data(), int32_t(bytes.size()), mask, payload, error)) {
            tvxfuzz::Check(!error.IsEmpty());
            continue;
        }
        tvxfuzz::Check(payload.trophyStart >= 0 && payload.trophySize >= 0 &&
                       payload.trophySize <= int32_t(bytes.size()) - payload.trophyStart);
        if (!(mask & gsSAVES_CONTENT_SAVEDATA) || payload.savedata.IsEmpty())
            continue;
        fioFILE_MEM file;
        file.OpenWrite(0, fioFLAG_READ | fioFLAG_WRITE);
        psSECTION written = payload.savedata.Clone();
        gsWriteSavesPayload(file, &written, nullptr, nullptr);
        gsSAVES_PAYLOAD again;
        tvxfuzz::Check(gsReadSavesPayload(file.GetBuffer(), file.GetSize(), mask, again, error));
        tvxfuzz::Check(psSectionsEqual(again.savedata, written));
    }
    return 0;
}
