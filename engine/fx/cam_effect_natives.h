// The 37 script methods of the class `effect` (cam_effect_actor.h), bound
// once on its script class. Each is called on the effect actor's script
// object: a call with fewer arguments than its signature lists (after the
// defaults) does nothing, and so does a call on an object that is not the
// effect actor. The methods return nothing to the script.
//
//   StartMotionBlur(camIdx = 0, coef = 1, zoom = 1)   motion blur on slot
//       camIdx (coef and zoom unused); StopMotionBlur(camIdx = 0);
//       ForceMotionBlur does nothing
//   EnableCinDOF, DisableCinDOF, StartCinDOF, StartCinDOFRange,
//       SetupCinDOFParams, StartCinDOFByObj, StopCinDOF, SetupDOF,
//       SetupDOFRadius, SetupDOFFocusRange, ForceDisableDOF   the depth of
//       field's operations (cam_dof.h)
//   CameraFade(name), StartFadeIn, StartFadeOut, StopCameraFade,
//       StopFadeIn, StopFadeOut   the fades (cam_fade_lib.h)
//   StartScopeDistort(distort = 1, animFreq = 0, minT = 0, maxT = 1,
//       tiling = 1)   distort 0 stops it; StopScopeDistort
//   StartBlurEffect(blurFactor, transitionTime, isStrong, camIdx = -1,
//       ignorePause = false); StopBlurEffect(transitionTime, camIdx = -1)
//       fades the blur to 0 through the same kind
//   StartEffect(name), StopEffect(name)   "desaturation", "blur" and
//       "thermovision" (exactly), on both slots
//   SkySetRotation(angle), SkySetIntensity(intensity)   the sky drawing's
//       (gsSkyParams, engine/env/sky/gsr_sky.h); a value that is not
//       finite is ignored
//   FogSkySetPreset(name, camIdx = -1), HDRSetPreset(name)   the fog and
//       high-dynamic-range presets by name
//   CameraDesaturation(name, camIdx = -1), StopDesaturation(camIdx = -1)
//       the desaturation library (cam_desat_lib.h)
//   SetFilmGrain(opacity = 1, scale_x = 1, scale_y = 1), SetStripes(
//       opacity = 1), SetRGBSeparation(animFreq = 1, minT = 0, maxT = 1),
//       SetThermoVision(factor = 1)   sent to both slots while the first
//       value is above 0.000001, else stopped on both
//   SetVignette(enable, transTime, fadeSize = 1.5, fade = 0.2, blurSize =
//       2, blur = 1)   gsEFFECT_ACTOR::SetVignette
// A camera slot other than 0 and 1 (or -1 where -1 means both) is ignored.
//
// In an online co-op game the host first hands every call, by name with
// its arguments, to the other machines' effect actor through the actor's
// synchronisation object (mpReplicateScriptCall in
// engine/mpactor/mp_ssl_sync_object.h); a call that replays a received one
// ("SyncContext" "sync") or is kept local goes nowhere. With
// TVX_DEBUG_OUTPUT=1 each call sent prints "effect: NAME sent to the other
// machines" on the host, and each call received "effect: NAME from the
// host".
//
// Main thread only, like every script call.
#pragma once

class sslNATIVE_LIST;

// The methods' list, in the order above, filled on first use.
sslNATIVE_LIST& gsEffectNatives();
