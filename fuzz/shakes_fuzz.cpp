// Fuzz target for camera shake presets: any input is parameter text read as
// a camera's "shakes" section (each key a preset). Each preset the library
// keeps (at most 32) runs for 100 frames on a shake manager with a camera,
// and every output, the two shake matrices, the aim delta and the preset's
// own translation, rotation and vibration, must be finite: the library
// refuses the numbers that could make them otherwise. Nothing may touch
// memory outside a buffer, leak or hang.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/fx/cam_shake_manager.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const m3dV2& v) { return std::isfinite(v.u) && std::isfinite(v.v); }

void Run(const camSHAKE_LIBRARY& library, dsSTRID name)
{
    m3dCAMERA camera;
    camSHAKE_MANAGER manager;
    tvxfuzz::Check(manager.StartPreset(name, library, camSHAKE_TIME_LIMITS(), dsSTRID(), 1.0f));
    camSHAKE_TARGET target;
    target.camera = &camera;
    for (int frame = 0; frame < 100; ++frame) {
        manager.Update(1.0f / 30.0f, target, library);
        tvxfuzz::Check(manager.GetCameraShake().IsFinite() && manager.GetPlayerShake().IsFinite());
        tvxfuzz::Check(Finite(manager.GetAimDelta()));
        for (int32_t i = 0; i < manager.GetPresetCount(); ++i) {
            const camSHAKE_PRESET& preset = manager.GetPreset(i);
            m3dV translation;
            m3dV rotation;
            preset.Evaluate(translation, rotation);
            tvxfuzz::Check(Finite(translation) && Finite(rotation) && Finite(preset.PlayerRotation()));
            tvxfuzz::Check(Finite(preset.Vibration()));
        }
    }
    manager.ApplyToCamera(camera);
    tvxfuzz::Check(camera.GetPlacement().IsFinite());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "shakes", nullptr, "shakes.ps");
    if (root.IsNull())
        return 0;
    camSHAKE_LIBRARY library;
    library.Load(root);
    for (int32_t i = 0; i < library.Count() && i < 32; ++i)
        Run(library, library[i].name);
    return 0;
}
