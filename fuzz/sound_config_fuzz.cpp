// Fuzz target for the sound configuration ("sound_config.ps"): any input is
// the file's text, parsed and read into the sound system's configuration
// record. Nothing may touch memory outside a buffer, leak or hang; a record
// that is refused says why.
#include <cstdint>
#include <cstdlib>

#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_config.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "", "", "sound_config.ps");
    snd::CONFIG config;
    if (!snd::ReadSoundConfigSection(config, root))
        tvxfuzz::Check(!config.lastError.IsEmpty());
    return 0;
}
