// Fuzz target for the game's behaviour descriptors ("behav.ps"): any input
// is the file's text, parsed and installed as the global descriptors; then
// every descriptor it names is resolved through its chain of presets (which
// may loop or name what is not there), by name and as a "$" preset. Nothing
// may touch memory outside a buffer, leak or hang; a descriptor that
// resolves is a section.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", "", "behav.ps");
    if (root.IsNull())
        return 0;
    bhvSetGlobalDescriptors(root);
    for (int32_t i = 0; i < root.Count() && i < 256; ++i) {
        const dsSTRID key = root.GetKeyName(i);
        if (!key.IsValid())
            continue;
        const std::string name = key.GetStr();
        for (const std::string& asked : {name, "$" + name}) {
            psSECTION out;
            if (bhvResolveDescriptor(asked.c_str(), psSECTION(), out))
                tvxfuzz::Check(!out.IsNull());
        }
    }
    bhvSetGlobalDescriptors(psSECTION());
    return 0;
}
