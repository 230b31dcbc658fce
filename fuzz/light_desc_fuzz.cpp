// Fuzz target for light descriptions: any input is the text of a parameter
// script, each of whose top-level sections is read by gsLIGHT_DESC::Read
// (twice: the second read over the first, as a description over its
// parent's copy). Nothing may touch memory outside the input or leak; the
// light type is one of the three, the shadow-map resolution one of the
// five, the curves read are curves with keys, and reading again gives the
// same values.
#include <cstdint>
#include <cstring>

#include "engine/env/env_light_desc.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Silent(const char*) {}

void Check(const gsLIGHT_DESC& d)
{
    tvxfuzz::Check(d.lightType == gsLIGHT_POINT || d.lightType == gsLIGHT_SPOT || d.lightType == gsLIGHT_DIRECTIONAL);
    tvxfuzz::Check(d.shadow.sizeIndex >= 0 && d.shadow.sizeIndex <= 4);
    tvxfuzz::Check(!d.colorSpline || d.colorSpline->GetKeyCount() > 0);
    tvxfuzz::Check(!d.radiusSpline || d.radiusSpline->GetKeyCount() > 0);
    tvxfuzz::Check(!d.colorMultSpline || d.colorMultSpline->GetKeyCount() > 0);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        osSetLogOutputHook(&Silent);
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "", "", "light.ps");
    for (int i = 0; i < root.Count(); ++i) {
        const psSECTION section = psSECTION::FromData(root.GetValueAt(i));
        if (section.IsNull())
            continue;
        gsLIGHT_DESC desc;
        desc.Read(section, root.GetKeyName(i).GetStr());
        Check(desc);
        gsLIGHT_DESC again = desc;
        again.Read(section, "again");
        Check(again);
        tvxfuzz::Check(again.lightType == desc.lightType &&
                       std::memcmp(&again.radius, &desc.radius, sizeof desc.radius) == 0 &&
                       again.shadow.sizeIndex == desc.shadow.sizeIndex && again.logicType == desc.logicType);
    }
    return 0;
}
