#include "engine/fx/cam_effect_natives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_string.h"
#include "engine/env/fog_system.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/fx/cam_desat_lib.h"
#include "engine/fx/cam_dof.h"
#include "engine/fx/cam_effect_actor.h"
#include "engine/fx/cam_fade_lib.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/os/os_crash.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

// Named, so that no other source of the library merged with this one in a
// unity build meets these short names.
namespace fx_effect_methods {

using ACTOR = gsEFFECT_ACTOR;

// The least value of film grain, stripes, RGB separation and thermal vision
// that is sent; at or below it the kind stops.
constexpr float kEffectOn = 0.000001f;
constexpr int32_t kBothSlots = -1;

bool IsSlot(int32_t slot) { return slot == 0 || slot == 1; }

// Sends the record to slot camIdx, or to slots 0 and 1 for -1; any other
// slot is ignored.
void Send(const gsrPP_PARAMS& record, int32_t camIdx = kBothSlots)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        if (camIdx == kBothSlots || camIdx == slot)
            store.SetEffect(slot, record);
}

void Stop(gsrPP_KIND kind, int32_t camIdx = kBothSlots)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        if (camIdx == kBothSlots || camIdx == slot)
            store.RequestStop(kind, slot);
}

// Sends the record to both slots while `value` is above kEffectOn, else
// stops its kind on both.
void SendOrStop(const gsrPP_PARAMS& record, float value)
{
    if (value > kEffectOn)
        Send(record);
    else
        Stop(record.Kind());
}

// --- motion blur ---------------------------------------------------------------------------

void StartMotionBlur(ACTOR&, int32_t camIdx, float, float)
{
    if (IsSlot(camIdx))
        Send(gsrPP_MOTION_BLUR_PARAMS(), camIdx);
}

void StopMotionBlur(ACTOR&, int32_t camIdx)
{
    if (IsSlot(camIdx))
        Stop(PP_MOTION_BLUR, camIdx);
}

void ForceMotionBlur(ACTOR&) {}

// --- depth of field ------------------------------------------------------------------------

void EnableCinDof(ACTOR&) { gsGetDof().EnableCinDof(); }
void DisableCinDof(ACTOR&) { gsGetDof().DisableCinDof(); }
void StartCinDof(ACTOR&, float distNear, float focus, float distFar, float time)
{
    gsGetDof().StartCinDof(distNear, focus, distFar, time);
}
void StartCinDofRange(ACTOR&, float distNear, float focus, float range, float distFar, float time)
{
    gsGetDof().StartCinDofRange(distNear, focus, range, distFar, time);
}
void SetupCinDofParams(ACTOR&, float radius, float blendFactor, float time)
{
    gsGetDof().SetupCinDofParams(radius, blendFactor, time);
}
void StartCinDofByObj(ACTOR&, dsSTRING path, float nearOffset, float farOffset, float time)
{
    gsGetDof().StartCinDofByObj(path.CStr(), nearOffset, farOffset, time);
}
void StopCinDof(ACTOR&) { gsGetDof().StopCinDof(); }
void SetupDof(ACTOR&, float distNear, float focus, float distFar, float blendFactor)
{
    gsGetDof().SetupDof(distNear, focus, distFar, blendFactor);
}
void SetupDofRadius(ACTOR&, float radius) { gsGetDof().SetupDofRadius(radius); }
void SetupDofFocusRange(ACTOR&, float range) { gsGetDof().SetupDofFocusRange(range); }
void ForceDisableDof(ACTOR&, bool disable) { gsGetDof().ForceDisableDof(disable); }

// --- fades ---------------------------------------------------------------------------------

void CameraFadeByName(ACTOR&, dsSTRING name) { CameraFade(name.CStr()); }
void StopFade(ACTOR&) { StopCameraFade(); }
void FadeIn(ACTOR&, float length, float r, float g, float b) { StartFadeIn(length, r, g, b); }
void FadeOut(ACTOR&, float length, float r, float g, float b) { StartFadeOut(length, r, g, b); }

// --- scope distortion and blur ---------------------------------------------------------------

void StartScopeDistort(ACTOR&, float distort, float animFreq, float minT, float maxT, float tiling)
{
    // Any value but exactly 0 distorts, a value that is not a number too.
    if (distort == 0.0f) {
        Stop(PP_SCOPE_DISTORT);
        return;
    }
    gsrPP_SCOPE_DISTORT_PARAMS record;
    record.animFreq = animFreq;
    record.minT = minT;
    record.maxT = maxT;
    record.distort = distort;
    record.tiling = tiling;
    Send(record);
}

void StopScopeDistort(ACTOR&) { Stop(PP_SCOPE_DISTORT); }

void StartBlurEffect(ACTOR&, float blurFactor, float transitionTime, bool isStrong, int32_t camIdx, bool ignorePause)
{
    // One command for the run; the values of each call are written into it.
    static gsrPP_BLUR_PARAMS blur;
    if (camIdx != kBothSlots && !IsSlot(camIdx))
        return;
    blur.startValue = -1.0f;
    blur.targetValue = blurFactor;
    blur.transitionTime = transitionTime;
    blur.isStrong = isStrong;
    blur.ignorePause = ignorePause;
    Send(blur, camIdx);
}

void StopBlurEffect(ACTOR& actor, float transitionTime, int32_t camIdx)
{
    StartBlurEffect(actor, 0.0f, transitionTime, false, camIdx, false);
}

// --- named effects -------------------------------------------------------------------------

// The kinds "StartEffect" and "StopEffect" know by name; PP_KIND_COUNT for
// any other name.
gsrPP_KIND NamedKind(const dsSTRING& name)
{
    if (name == "desaturation")
        return PP_DESATURATION;
    if (name == "blur")
        return PP_BLUR;
    if (name == "thermovision")
        return PP_THERMO_VISION;
    return gsrPP_KIND_COUNT;
}

void StartEffect(ACTOR&, dsSTRING name)
{
    switch (NamedKind(name)) {
    case PP_DESATURATION: {
        static gsrPP_DESATURATION_PARAMS desaturation;
        desaturation.factor = gsDOF_CURVE(new dsREF_OBJECT<m3dSPL_LINEAR1D>());
        desaturation.factor->SetKeyCount(1);
        desaturation.factor->SetKey(0, 0.0f, 1.0f);
        Send(desaturation);
        break;
    }
    case PP_BLUR: {
        static const gsrPP_BLUR_PARAMS blur = [] {
            gsrPP_BLUR_PARAMS record;
            record.startValue = -1.0f;
            record.targetValue = 1.0f;
            return record;
        }();
        Send(blur);
        break;
    }
    case PP_THERMO_VISION: {
        static const gsrPP_THERMO_VISION_PARAMS thermo = [] {
            gsrPP_THERMO_VISION_PARAMS record;
            record.factor = 1.0f;
            return record;
        }();
        Send(thermo);
        break;
    }
    default: break;
    }
}

void StopEffect(ACTOR&, dsSTRING name)
{
    const gsrPP_KIND kind = NamedKind(name);
    if (kind != gsrPP_KIND_COUNT)
        Stop(kind);
}

// --- sky, fog and high dynamic range ---------------------------------------------------------

// A value that is not finite would put a NaN into the sky's matrix or
// shader: it is ignored.
void SkySetRotation(ACTOR&, float angle)
{
    if (std::isfinite(angle))
        gsSkyParams().rotation.store(angle, std::memory_order_relaxed);
}
void SkySetIntensity(ACTOR&, float intensity)
{
    if (std::isfinite(intensity))
        gsSkyParams().intensity.store(intensity, std::memory_order_relaxed);
}

void FogSkySetPreset(ACTOR&, dsSTRING name, int32_t camIdx) { fogSelectPresetByName(name.CStr(), camIdx); }

// The renderer binds the preset selection on the scripts' global object.
void HdrSetPreset(ACTOR&, dsSTRING name)
{
    sslSystem* system = sslGetSystem();
    if (!system)
        return;
    dsDATA argument(name);
    dsDATA ignored;
    system->GetGlobalObject().CallFuncByName(dsSTRID("HDRSetPreset"), &argument, 1, &ignored);
}

// --- desaturation, grain, stripes, separation, thermal vision, vignette ----------------------

void CameraDesaturationByName(ACTOR&, dsSTRING name, int32_t camIdx) { CameraDesaturation(name.CStr(), camIdx); }
void StopDesaturationOn(ACTOR&, int32_t camIdx) { StopDesaturation(camIdx); }

void SetFilmGrain(ACTOR&, float opacity, float scaleX, float scaleY)
{
    gsrPP_FILM_GRAIN_PARAMS record;
    record.opacity = opacity;
    record.scaleX = scaleX;
    record.scaleY = scaleY;
    SendOrStop(record, opacity);
}

void SetStripes(ACTOR&, float opacity)
{
    gsrPP_STRIPES_PARAMS record;
    record.opacity = opacity;
    SendOrStop(record, opacity);
}

void SetRgbSeparation(ACTOR&, float animFreq, float minT, float maxT)
{
    gsrPP_RGB_SEPARATION_PARAMS record;
    record.animFreq = animFreq;
    record.minT = minT;
    record.maxT = maxT;
    SendOrStop(record, animFreq);
}

void SetThermoVision(ACTOR&, float factor)
{
    gsrPP_THERMO_VISION_PARAMS record;
    record.factor = factor;
    SendOrStop(record, factor);
}

void SetVignette(ACTOR&, bool enable, float transTime, float fadeSize, float fade, float blurSize, float blur)
{
    gsEFFECT_ACTOR::SetVignette(enable, transTime, fadeSize, fade, blurSize, blur);
}

// --- binding ---------------------------------------------------------------------------------

// The argument handler of a method whose first parameter is the actor.
template <class R, class... A>
std::unique_ptr<ds_data_call::HandlerBase<ACTOR>> MethodHandler(R (*method)(ACTOR&, A...))
{
    return std::make_unique<ds_data_call::FreeHandler<false, ACTOR, R, A...>>(method);
}

// Whether the running call replays one a host sent ("SyncContext" is
// "sync" while a received call runs).
bool IsReplayedCall()
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return false;
    dsSTRING text;
    value.GetString(text, 0);
    return text == "sync";
}

// A method's signature text as a template argument: the callback of each
// method knows its name at compile time.
template <size_t N>
struct SIGNATURE {
    constexpr SIGNATURE(const char (&signature)[N]) { std::copy_n(signature, N, text); }
    char text[N] = {};
};

// The method's name: the signature up to its parenthesis (the whole text
// for the methods without arguments).
template <SIGNATURE TEXT>
constexpr auto kMethodName = [] {
    std::array<char, sizeof(TEXT.text)> name{};
    for (size_t i = 0; i < sizeof(TEXT.text) && TEXT.text[i] != '(' && TEXT.text[i] != '\0'; ++i)
        name[i] = TEXT.text[i];
    return name;
}();

// The script callback of one method: in an online co-op game the host
// first hands the call to the other machines' effect actor through the
// actor's synchronisation object (mpReplicateScriptCall); then the
// argument handler, made on the first call and kept for the run, calls the
// method on the effect actor the script object carries (nothing on any
// other object).
template <SIGNATURE TEXT, auto METHOD>
void Native(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    static const auto handler = MethodHandler(METHOD);
    void* native = self.GetNative();
    auto* actor = native ? dynamic_cast<ACTOR*>(static_cast<iaIACTOR*>(native)) : nullptr;
    const char* name = kMethodName<TEXT>.data();
    const bool sent = mpReplicateScriptCall(actor ? &actor->GetSyncObject() : nullptr, name, count, arguments);
    if (osDebugOutputOn() && actor && (sent || IsReplayedCall()))
        osDebugPrint(
            dsStrFormat("effect: %s %s\n", name, sent ? "sent to the other machines" : "from the host").CStr());
    handler->Call(actor, arguments, count, result);
}

struct EFFECT_METHOD {
    sslCB_FUNC_EX callback;
    const char* signature;
};

template <SIGNATURE TEXT, auto FUNCTION>
constexpr EFFECT_METHOD Method()
{
    return {&Native<TEXT, FUNCTION>, TEXT.text};
}

void FillEffectNatives(sslNATIVE_LIST& list)
{
    static const EFFECT_METHOD kMethods[] = {
        Method<"StartMotionBlur(camIdx : int = 0, coef : float = 1, zoom : float = 1)", &StartMotionBlur>(),
        Method<"StopMotionBlur(camIdx : int = 0)", &StopMotionBlur>(),
        Method<"ForceMotionBlur", &ForceMotionBlur>(),
        Method<"EnableCinDOF", &EnableCinDof>(),
        Method<"DisableCinDOF", &DisableCinDof>(),
        Method<"StartCinDOF(dist_near  : float = -100, dist_focus : float = 20, dist_far : float = 100, fadein_time : "
               "float = 0)",
               &StartCinDof>(),
        Method<"StartCinDOFRange(dist_near  : float = -100, dist_focus : float = 20, range_focus : float = 0, dist_far "
               ": float = 100, fadein_time : float = 0)",
               &StartCinDofRange>(),
        Method<"SetupCinDOFParams(radius : float = 1.0, blendFactor : float = 0.8, fadein_time : float = 0)",
               &SetupCinDofParams>(),
        Method<"StartCinDOFByObj(obj   : string, dist_near  : float = -1,  dist_far : float = 1, fadein_time : float = "
               "0 )",
               &StartCinDofByObj>(),
        Method<"StopCinDOF", &StopCinDof>(),
        Method<"SetupDOF(dist_near  : float = -100, dist_focus : float = 20, dist_far : float = 100, blendFactor : "
               "float = 0.8)",
               &SetupDof>(),
        Method<"SetupDOFRadius(radius  : float = 1.0)", &SetupDofRadius>(),
        Method<"SetupDOFFocusRange(range: float = 0.0)", &SetupDofFocusRange>(),
        Method<"ForceDisableDOF(disable : bool)", &ForceDisableDof>(),
        Method<"CameraFade(name : string)", &CameraFadeByName>(),
        Method<"StopCameraFade", &StopFade>(),
        Method<"StartFadeIn(length : float, r : float = 0, g : float = 0, b : float = 0)", &FadeIn>(),
        Method<"StopFadeIn", &StopFade>(),
        Method<"StartFadeOut(length : float, r : float = 0, g : float = 0, b : float = 0)", &FadeOut>(),
        Method<"StopFadeOut", &StopFade>(),
        Method<"StartScopeDistort(distort = 1, animFreq : float = 0, minT : float = 0, maxT : float = 1, tiling : "
               "float = 1)",
               &StartScopeDistort>(),
        Method<"StopScopeDistort", &StopScopeDistort>(),
        Method<"StartBlurEffect(blurFactor : float, transitionTime : float, isStrong : bool, camIdx : int = -1, "
               "ignorePause : bool = false)",
               &StartBlurEffect>(),
        Method<"StopBlurEffect(transitionTime : float, camIdx : int = -1)", &StopBlurEffect>(),
        Method<"StartEffect(name : string)", &StartEffect>(),
        Method<"StopEffect(name : string)", &StopEffect>(),
        Method<"SkySetRotation(angle : float)", &SkySetRotation>(),
        Method<"SkySetIntensity(intensity : float)", &SkySetIntensity>(),
        Method<"FogSkySetPreset(name : string, camIdx : int = -1)", &FogSkySetPreset>(),
        Method<"HDRSetPreset(name : string)", &HdrSetPreset>(),
        Method<"CameraDesaturation(name : string, camIdx : int = -1)", &CameraDesaturationByName>(),
        Method<"StopDesaturation(camIdx : int = -1)", &StopDesaturationOn>(),
        Method<"SetFilmGrain(opacity : float = 1, scale_x : float = 1, scale_y : float = 1)", &SetFilmGrain>(),
        Method<"SetStripes(opacity : float = 1)", &SetStripes>(),
        Method<"SetRGBSeparation(animFreq : float = 1, minT : float = 0, maxT : float = 1)", &SetRgbSeparation>(),
        Method<"SetThermoVision(factor : float = 1)", &SetThermoVision>(),
        Method<"SetVignette(enable : bool, transTime : float, fadeSize : float = 1.5, fade : float = 0.2, blurSize : "
               "float = 2.0, blur : float = 1.0)",
               &SetVignette>(),
    };
    for (const EFFECT_METHOD& method : kMethods)
        sslAddNative(list, method.callback, method.callback, 0, method.signature);
}

constinit sslNATIVE_LIST gEffectNatives{&FillEffectNatives};

}   // namespace fx_effect_methods

sslNATIVE_LIST& gsEffectNatives() { return fx_effect_methods::gEffectNatives; }
