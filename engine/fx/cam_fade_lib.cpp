/*
 * Keeps one process-wide list of fades and sets the requested one on every slot of the
 * post-processing store. FadeLibRead fills the list and CameraFade picks from it by name, while
 * StartFadeIn and StartFadeOut build a two-key fade without touching it. Stops go to the store by
 * effect kind, so the three stop functions are interchangeable.
 */
#include "engine/fx/cam_fade_lib.h"

#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kFadeColorScale = 1.0f / 255.0f;

dsVECTOR<gsrPP_FADE_PARAMS>& FadeLibrary()
{
    static dsVECTOR<gsrPP_FADE_PARAMS> library;
    return library;
}

void SendToBoth(const gsrPP_FADE_PARAMS& fade)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        store.SetEffect(slot, fade);
}

// A kept fade of the colour between two opacities over `length` seconds.
void StartTimedFade(float length, float r, float g, float b, float from, float to)
{
    gsrPP_FADE_PARAMS fade;
    // Holds the end state after `length`; a fade-in therefore also stays set, at opacity 0, until
    // it is stopped.
    fade.isKeep = true;
    fade.color[0] = r;
    fade.color[1] = g;
    fade.color[2] = b;
    fade.color[3] = 1.0f;
    fade.opacity = dsREF_COUNT_PTR<m3dSPL_LINEAR1D>(new dsREF_OBJECT<m3dSPL_LINEAR1D>());
    // StartFadeIn(2) gives the keys (0, 1) and (2, 0) and a duration of 2.
    fade.opacity->SetKeyCount(2);
    fade.opacity->SetKey(0, 0.0f, from);
    fade.opacity->SetKey(1, length, to);
    fade.duration = length;
    SendToBoth(fade);
}

}   // namespace

void FadeLibRead(const psSECTION& record)
{
    dsVECTOR<gsrPP_FADE_PARAMS>& library = FadeLibrary();
    library.Clear();
    const psSECTION fades = record.GetSectionDef("effect_fade_lib");
    for (int i = 0; i < fades.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(fades.GetValueAt(i));
        gsrPP_FADE_PARAMS fade;
        fade.name = fades.GetKeyName(i);
        fade.isPause = item.GetBoolDef("isPause", 0) != 0;
        fade.isKeep = item.GetBoolDef("isKeep", 0) != 0;
        const psARRAY color = item.GetArray("color");
        // A stored 255 becomes 1 and 51 becomes 0.2; a missing component counts as 0.
        for (int c = 0; c < 4; ++c)
            fade.color[c] = color.GetFloat(c, 0.0f) * kFadeColorScale;
        // Guarantees at least one key, because the duration below is read at index count - 1. The
        // substitute key gives a duration of 0.
        if (!item.GetSpline("opacity", fade.opacity) || fade.opacity->GetKeyCount() == 0) {
            fade.opacity = dsREF_COUNT_PTR<m3dSPL_LINEAR1D>(new dsREF_OBJECT<m3dSPL_LINEAR1D>());
            fade.opacity->SetKeyCount(1);
            fade.opacity->SetKey(0, 0.0f, 0.0f);
        }
        fade.duration = fade.opacity->GetKeyTime(fade.opacity->GetKeyCount() - 1);
        library.Push(fade);
    }
}

void FadeLibLoad()
{
    // Without a loader the library keeps its contents instead of being emptied.
    if (psLOADER* loader = psLOADER::Get())
        FadeLibRead(loader->LoadPakRecord("effect_fade_lib", "", ""));
}

const dsVECTOR<gsrPP_FADE_PARAMS>& FadeLibFades() { return FadeLibrary(); }

void CameraFade(const char* name)
{
    if (!name)
        return;
    const dsSTRID id(name);
    // FadeLibRead does not merge fades of equal name, so a later duplicate cannot be reached from
    // here.
    for (const gsrPP_FADE_PARAMS& fade : FadeLibrary())
        if (fade.name == id) {
            SendToBoth(fade);
            return;
        }
}

void StartFadeIn(float length, float r, float g, float b) { StartTimedFade(length, r, g, b, 1.0f, 0.0f); }

void StartFadeOut(float length, float r, float g, float b) { StartTimedFade(length, r, g, b, 0.0f, 1.0f); }

void StopCameraFade()
{
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        store.RequestStop(PP_FADE, slot);
}

void StopFadeIn() { StopCameraFade(); }

void StopFadeOut() { StopCameraFade(); }
