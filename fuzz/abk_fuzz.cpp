// Fuzz target for ".abk" animation banks: the input is read as one bank
// through the registry (with a loader that has an owner, so that property
// sections apply). Nothing may touch memory outside a buffer, leak or hang;
// a bank that loads answers for each of its sequences.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_startup.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        animInit();
        return true;
    }();
    (void)ready;
    std::vector<uint8_t> bytes(data, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    auto loader = std::make_unique<animBANK_LOADER>();
    static const int kOwner = 0;
    loader->owner = &kOwner;
    animBANK_REGISTRY& registry = animGetBankRegistry();
    const int32_t index = registry.LoadBankFromStream("fuzz", std::move(loader), file);
    if (index >= 0) {
        const animLOADED_BANK* bank = registry.GetBank(index);
        tvxfuzz::Check(bank != nullptr);
        for (int32_t i = 0; i < bank->GetSequenceCount(); ++i) {
            const m3dANIM_RANGE* s = bank->GetSequence({i, 0});
            tvxfuzz::Check(!s || s->clip == &bank->clip);
            (void)bank->GetPlayRateBase({i, 0});
        }
    }
    registry.Clear();
    return 0;
}
