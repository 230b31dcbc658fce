// Fuzz target for player camera descriptions: any input is the text of a
// file whose first section is read as the class database reads a player
// camera's description (plrtool camdesc). Then every mode's blocks are
// asked for their transition from every other mode, each transition blends
// a value one frame, and the look-sensitivity curves are evaluated, as the
// camera does at run time. Nothing may touch memory outside a buffer, leak
// or hang; the modes have distinct names, "default" among them.
#include <cstdint>
#include <cstdlib>

#include "engine/player/plr_cam_desc.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void CheckModes(const wsCAM_DESC& desc)
{
    const dsVECTOR<wsCAM_MODE>& modes = desc.GetModes();
    tvxfuzz::Check(desc.FindMode(dsSTRID("default")) != nullptr);
    // Bounded: every pair of a large description is many.
    for (int32_t m = 0; m < modes.Count() && m < 32; ++m) {
        const wsCAM_MODE& mode = modes[m];
        tvxfuzz::Check(desc.FindMode(mode.name) == &mode);
        const wsCAM_BLOCK_TRANS* blocks[] = {&mode.base, &mode.interest, &mode.fov, &mode.dist};
        for (const wsCAM_BLOCK_TRANS* block : blocks)
            for (int32_t from = 0; from < modes.Count() && from < 32; ++from)
                if (const camBLEND* transition = block->For(modes[from].name)) {
                    float value = 0.0f;
                    transition->BlendScalar(value, mode.fov.values[0], 1.0f / 30.0f);
                    m3dV vector = {0.0f, 0.0f, 0.0f};
                    transition->BlendVector(vector, mode.base.values[0], 1.0f / 30.0f);
                }
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", nullptr, "camera.ps");
    if (root.IsNull() || root.Count() == 0)
        return 0;
    const psSECTION first = psSECTION::FromData(root.GetValueAt(0));
    if (first.IsNull())
        return 0;
    wsCAM_DESC desc;
    desc.ReadParams(first, "camera.ps");
    CheckModes(desc);
    for (const m3dSPL_LINEAR1D* curve : {desc.GetFovToSensHor(), desc.GetFovToSensVert()})
        if (curve)
            for (float fov : {0.0f, 60.0f, 180.0f})
                (void)curve->Evaluate(fov);
    return 0;
}
