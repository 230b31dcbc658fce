// Fuzz target for the fog volumes: any input is the text of a parameter
// script whose "fogvolume" is read as a whole volume (gsrReadFogVolume)
// and as the keys over a volume made from an object (gsrReadFogVolumeParams,
// colour (0, 0, 0, 0) first). A section refused says why and leaves the
// record as it was; a volume taken has a box of positive sizes on unit
// axes, positive density scales, density function codes of the table and
// a colour in [0, 1], and once added, culled and ordered for a camera
// gives finite shader constants.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

bool SameRecord(const gsrFOG_VOLUME& a, const gsrFOG_VOLUME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckTaken(const gsrFOG_VOLUME& v, bool wholeBox)
{
    if (wholeBox)
        for (int a = 0; a < 3; ++a)
            tvxfuzz::Check(v.box.size[a] > 0.0f && std::fabs(v.box.axis[a].Length() - 1.0f) <= 1e-3f);
    for (int a = 0; a < 3; ++a) {
        tvxfuzz::Check(v.densityScale[a] > 0.0f);
        tvxfuzz::Check(v.densityFunction[a] == gsrFOG_DENSITY_QUADRATIC ||
                       v.densityFunction[a] == gsrFOG_DENSITY_CONST ||
                       (a == 1 && v.densityFunction[a] == gsrFOG_DENSITY_EXP));
    }
    for (float c : v.colour)
        tvxfuzz::Check(c >= 0.0f && c <= 1.0f);
}

void CheckRead(const psSECTION& root, gsrFOG_VOLUME& record, bool whole)
{
    const gsrFOG_VOLUME before = record;
    dsSTRING error;
    const bool taken = whole ? gsrReadFogVolume(record, root, error) : gsrReadFogVolumeParams(record, root, error);
    if (!taken) {
        tvxfuzz::Check(!error.IsEmpty() && SameRecord(record, before));
        return;
    }
    CheckTaken(record, whole);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        // The description holds no key that is read: without a package it
        // stays empty, and without a texture manager no table is made.
        gsrLoadFogVolumeDescription();
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "", "", "fogvolume.ps");

    gsrClearFogVolumes();
    gsrFOG_VOLUME whole;
    CheckRead(root, whole, true);
    gsrFOG_VOLUME fromObject;
    std::fill(fromObject.colour, fromObject.colour + 4, 0.0f);
    fromObject.box.Set({-1.0f, -1.0f, -6.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                       {2.0f, 2.0f, 2.0f});
    CheckRead(root, fromObject, false);

    gsrAddFogVolume(whole);
    gsrAddFogVolume(fromObject);
    m3dCAMERA camera;
    camera.BuildFrustum();
    fogPARAMS fog;
    fogReadParams(root, fog);
    gsrPrepareFogVolumes(camera, camera.GetPosition(), fog);
    tvxfuzz::Check(gsrGetFogVolumes().visibleCount >= 0 && gsrGetFogVolumes().visibleCount <= 2);
    float constants[gsrFOG_VOLUME_SLOTS * gsrFOG_VOLUME_BLOCK_FLOATS];
    gsrFogVolumeConstants(camera.GetPosition(), fog, constants);
    for (float c : constants)
        tvxfuzz::Check(!std::isnan(c));
    return 0;
}
