// gsLIGHT_DESC: the description of a dynamic light of the world (the light
// of an effect), read from a parameter-script section; CreateRenderLight
// (env_light_render.h) makes a render light from it.
//
// Keys of the light's own section: "logicType" (the light manager's logic
// type, "Sun" when missing), "lightType" ("point", "spot", "directional" in
// any letter case; any other text a point light), "spotAngle",
// "spotInnerAngleFactor", "litOwner", "positionOffset", "shadowTexture",
// "fadeInDuration", "fadeOutDuration" (0 when missing), "lightBBox" (only an
// array of exactly 6: min x, y, z, max x, y, z), and with an
// "OptimizationParams" section also "minRadius", "splitScreenDisabled" and
// "splitScreenNonSM". Sub-sections: "OptimizationParams"
// ("degDistanceStart", "degDistanceEnd", "exclusiveDistance"),
// "AnimationParams" ("animationTime", "animationCycled",
// "animationDisableAtEnd"), "RadiusCtrl" ("radius", "noiseMin", "noiseMax",
// "noiseFreq", the curve "splineRadius"), "ColorCtrl" (the colour curve
// "color"), "ColorMultCtrl" (a linear controller when it has "lnrType", else
// "noiseMin", "noiseMax", "noiseFreq" and the curve "colorMultiplier"),
// "SMParams" ("enableSM", "attenuationStartRadius" and the shadow-map
// settings of objReadLightShadow). Every other key is read with the
// description's current value as its default, so that a description read
// over its parent's copy lists only what it changes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_value_source.h"

class psSECTION;

// Light types of a description (objLIGHT's numbering).
enum : int32_t {
    gsLIGHT_POINT = objLIGHT_POINT,
    gsLIGHT_SPOT = objLIGHT_SPOT,
    gsLIGHT_DIRECTIONAL = objLIGHT_DIRECT,
};

// The largest inner-angle factor of a spot light.
inline constexpr float gsLIGHT_MAX_INNER_FACTOR = 0.999999f;

// Limits and rate of a noise controller.
struct gsLIGHT_NOISE {
    float min = 0.0f;
    float max = 0.0f;
    float frequency = 0.0f;
    // Flickers only with a maximum and a frequency above 0.
    bool IsOn() const { return max > 0.0f && frequency > 0.0f; }
};

struct gsLIGHT_DESC {
    dsSTRING logicType;
    int32_t lightType = gsLIGHT_POINT;
    float radius = 0.0f;
    float spotAngle = 10.0f;
    float spotInnerAngleFactor = 0.0f;
    float animationTime = 0.0f;   // seconds
    bool animationCycled = false;
    bool animationDisableAtEnd = true;
    dsREF_COUNT_PTR<m3dSPL_COLOR> colorSpline;          // "ColorCtrl" "color"
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> radiusSpline;      // "RadiusCtrl" "splineRadius"
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> colorMultSpline;   // "ColorMultCtrl" "colorMultiplier"
    objVALUE_SOURCE_HANDLE linearCtrl;                  // "ColorMultCtrl" with "lnrType"
    gsLIGHT_NOISE radiusNoise;
    gsLIGHT_NOISE multNoise;
    m3dV positionOffset = {0.0f, 0.0f, 0.0f};
    dsSTRING shadowTexture;
    float degDistanceStart = -1.0f;
    float degDistanceEnd = -1.0f;
    float minRadius = 0.0f;
    float exclusiveDistance = -1.0f;
    // The shadow-map settings ("SMParams") and the light box ("lightBBox").
    objLIGHT_SHADOW shadow;
    float attenuationStartRadius = 0.0f;
    bool enableSM = false;
    bool litOwner = false;
    float fadeInDuration = 0.0f;
    float fadeOutDuration = 0.0f;
    bool splitScreenDisabled = false;
    bool splitScreenNonSM = false;

    // Fills the description from its section (see the file comment); name
    // names it in the log line a "lightType" or "smResolution" outside its
    // table gives. True.
    bool Read(const psSECTION& section, const char* name);
};

// The clock flags of a spline controller from the animation settings:
// running; cycled wraps, else it holds at the end and, with
// "animationDisableAtEnd", stops there.
uint32_t gsLightAnimationFlags(const gsLIGHT_DESC& desc);
// The light type's name: "point", "spot" or "directional".
const char* gsLightTypeName(int32_t lightType);
