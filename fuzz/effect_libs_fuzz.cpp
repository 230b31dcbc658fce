// Fuzz target for the camera effects' parameter texts: any input is the
// text of a record read as the desaturation library ("effect_desat_lib"),
// as the fade library ("effect_fade_lib") and, its section "dofParams", as
// the depth-of-field presets of "effect.cls". Every preset is then
// evaluated over its curves and looked up, as the post-processing and the
// effect actor use them. Nothing may touch memory outside a buffer, leak or
// hang; every fade has an opacity curve with a key.
#include <cstdint>
#include <cstdlib>

#include "engine/fx/cam_desat_lib.h"
#include "engine/fx/cam_dof.h"
#include "engine/fx/cam_fade_lib.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", nullptr, "effect.ps");
    if (root.IsNull())
        return 0;

    DesatLibRead(root);
    for (const gsrPP_DESATURATION_PARAMS& preset : DesatLibPresets()) {
        float colour[4] = {};
        for (float t : {-1.0f, 0.0f, 0.5f, 100.0f}) {
            if (preset.tint)
                preset.tint->Evaluate(t, colour);
            if (preset.tintIntensity)
                (void)preset.tintIntensity->Evaluate(t);
            if (preset.factor)
                (void)preset.factor->Evaluate(t);
        }
    }
    FadeLibRead(root);
    for (const gsrPP_FADE_PARAMS& fade : FadeLibFades()) {
        tvxfuzz::Check(fade.opacity && fade.opacity->GetKeyCount() > 0);
        (void)fade.opacity->Evaluate(fade.duration * 0.5f);
    }

    gsDOF_PRESETS presets;
    presets.Read(root.GetSectionDef("dofParams"));
    const gsDOF_SETTINGS& ingame = presets.Find("level", dsSTRID("ingame"));
    gsDOF_STATE state;
    static_cast<gsDOF_SETTINGS&>(state) = ingame;
    for (int i = 0; i < 8; ++i)
        state.ApproachFocus(1.0f / 30.0f);
    DesatLibRead(psSECTION());
    FadeLibRead(psSECTION());
    return 0;
}
