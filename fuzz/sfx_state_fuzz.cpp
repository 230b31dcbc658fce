// Fuzz target for an effect's state record: any input is loaded as the
// records of a list of three effects (sfxEFFECT::LoadState, each after the
// one before). Nothing may read outside the buffer; a record that loads is
// written again to the same bytes, and one that is refused leaves its
// effect as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/fx/sfx_entity_effects.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), true);
    (void)started;
    if (size > 4096)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    fioFILE_MEM in;
    tvxfuzz::Check(in.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    for (int i = 0; i < 3; ++i) {
        sfxEFFECT effect(nullptr, dsSTRID());
        const int32_t start = in.GetPosition();
        if (!effect.LoadState(in)) {
            tvxfuzz::Check(effect.flags == 0 && effect.lifeLeft == 0.0f && effect.startDelay == 0.0f);
            break;
        }
        const int32_t used = in.GetPosition() - start;
        tvxfuzz::Check(used >= 1 && used <= 9);
        fioFILE_MEM out;
        tvxfuzz::Check(out.OpenWrite(16, fioFLAG_WRITE));
        effect.SaveState(out);
        tvxfuzz::Check(out.GetPosition() == used);
        tvxfuzz::Check(std::memcmp(out.GetBuffer(), bytes.data() + start, size_t(used)) == 0);
    }
    return 0;
}
