// Fuzz target for lip-sync ".spl" files: any input is the chunk stream of
// phoneme splines read by the lip-sync reader. Nothing may touch memory
// outside a buffer, leak or hang; what was read stays usable (its channels'
// last keys and the duration), whole or not.
#include <cstdint>
#include <cstdlib>

#include "engine/anim/anm_lipsync.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), true);
    (void)started;
    if (size > 1 << 20)
        return 0;
    fioFILE_MEM file;
    file.OpenBuffer(size ? const_cast<uint8_t*>(data) : nullptr, int32_t(size), fioFLAG_READ);
    animLIPSYNC_FILE spl;
    spl.Read(file);
    volatile float read = spl.Duration();
    for (int32_t i = 0; i < animPHONEME_COUNT; ++i)
        read = read + spl.LastKey(i);
    return 0;
}
