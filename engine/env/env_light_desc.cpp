/*
 * Turns a parameter-script section into a light description, and a description's animation
 * settings into controller flags. Read lays the section over the values already in the
 * description, so a caller can copy a parent first and then read the child's section on top.
 * Sub-sections gate their own groups of fields: a missing one leaves its group as it was. One
 * table serves both the parsing of the light type and the lookup of its name.
 */
#include "engine/env/env_light_desc.h"

#include <strings.h>

#include "engine/m3d/m3d_value_ctrl.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Both the length "lightBBox" must have and the number of shadow.bounds entries copied below, so
// the bounds array needs at least this many.
constexpr int32_t kBoxCount = 6;

struct TYPE_NAME {
    const char* name;
    int32_t type;
};
constexpr TYPE_NAME kTypeNames[] = {
    {"point", gsLIGHT_POINT}, {"spot", gsLIGHT_SPOT}, {"directional", gsLIGHT_DIRECTIONAL}};

int32_t LightTypeOf(const char* text, const char* name)
{
    // The comparison ignores letter case, so "SPOT" gives gsLIGHT_SPOT; the whole word must match.
    for (const TYPE_NAME& t : kTypeNames)
        if (strcasecmp(text, t.name) == 0)
            return t.type;
    osLogOutput("light \"%s\": light type \"%s\" is none of point, spot, directional; a point light\n",
                name ? name : "", text);
    return gsLIGHT_POINT;
}

// GetBoolDef works with int, so the current value goes in as 1 or 0 and a non-zero result counts
// as true.
bool ReadBool(const psSECTION& section, const char* key, bool current)
{
    return section.GetBoolDef(key, current ? 1 : 0) != 0;
}

// Takes whichever controller section the caller passes, so radius and colour multiplier use the
// same three keys without sharing values. A section with just "noiseMax" changes max and keeps the
// other two.
void ReadNoise(const psSECTION& section, gsLIGHT_NOISE& noise)
{
    noise.min = section.GetFloatDef("noiseMin", noise.min);
    noise.max = section.GetFloatDef("noiseMax", noise.max);
    noise.frequency = section.GetFloatDef("noiseFreq", noise.frequency);
}

}   // namespace

bool gsLIGHT_DESC::Read(const psSECTION& section, const char* name)
{
    logicType = section.GetStringDef("logicType", dsSTRING("Sun"));
    char type[64] = "point";
    // The description's current lightType is not offered as a default: over a copy of a spot
    // light, a section without "lightType" gives a point light.
    section.GetText("lightType", type, int(sizeof type));
    lightType = LightTypeOf(type, name);
    spotAngle = section.GetFloatDef("spotAngle", spotAngle);
    spotInnerAngleFactor = section.GetFloatDef("spotInnerAngleFactor", spotInnerAngleFactor);
    litOwner = ReadBool(section, "litOwner", litOwner);
    section.GetVector("positionOffset", positionOffset);
    shadowTexture = section.GetStringDef("shadowTexture", shadowTexture);

    const psSECTION optimization = section.GetSectionDef("OptimizationParams");
    if (!optimization.IsNull()) {
        degDistanceStart = optimization.GetFloatDef("degDistanceStart", degDistanceStart);
        degDistanceEnd = optimization.GetFloatDef("degDistanceEnd", degDistanceEnd);
        exclusiveDistance = optimization.GetFloatDef("exclusiveDistance", exclusiveDistance);
        // These three sit in the light's own section but are read only
        // beside an "OptimizationParams" section.
        minRadius = section.GetFloatDef("minRadius", minRadius);
        splitScreenDisabled = ReadBool(section, "splitScreenDisabled", splitScreenDisabled);
        splitScreenNonSM = ReadBool(section, "splitScreenNonSM", splitScreenNonSM);
    }

    const psSECTION animation = section.GetSectionDef("AnimationParams");
    if (!animation.IsNull()) {
        animationTime = animation.GetFloatDef("animationTime", animationTime);
        animationCycled = ReadBool(animation, "animationCycled", animationCycled);
        animationDisableAtEnd = ReadBool(animation, "animationDisableAtEnd", animationDisableAtEnd);
    }

    const psSECTION radiusCtrl = section.GetSectionDef("RadiusCtrl");
    if (!radiusCtrl.IsNull()) {
        radius = radiusCtrl.GetFloatDef("radius", radius);
        ReadNoise(radiusCtrl, radiusNoise);
        radiusCtrl.GetSpline("splineRadius", radiusSpline);
    }

    const psSECTION colorCtrl = section.GetSectionDef("ColorCtrl");
    if (!colorCtrl.IsNull())
        colorCtrl.GetColorSpline("color", colorSpline);

    const psSECTION multCtrl = section.GetSectionDef("ColorMultCtrl");
    if (!multCtrl.IsNull()) {
        // The key picks one of two controllers. Neither branch clears the other's fields, so a
        // description read over a copy can hold linearCtrl beside an inherited colorMultSpline.
        if (multCtrl.HasKey("lnrType")) {
            linearCtrl = objCreateValueSource(multCtrl);
        } else {
            ReadNoise(multCtrl, multNoise);
            multCtrl.GetSpline("colorMultiplier", colorMultSpline);
        }
    }

    const psSECTION sm = section.GetSectionDef("SMParams");
    if (!sm.IsNull()) {
        enableSM = ReadBool(sm, "enableSM", enableSM);
        attenuationStartRadius = sm.GetFloatDef("attenuationStartRadius", attenuationStartRadius);
        // The light box belongs to the light's own section, below.
        const objLIGHT_SHADOW before = shadow;
        // Whatever this call leaves in bounds is overwritten from the saved copy, so the box held
        // before the call survives unless "lightBBox" replaces it.
        objReadLightShadow(sm, shadow, name ? name : "");
        for (int32_t i = 0; i < kBoxCount; ++i)
            shadow.bounds[i] = before.bounds[i];
    }

    // The default is 0 and not the current value, so fades copied from a parent are lost unless
    // the section repeats them.
    fadeInDuration = section.GetFloatDef("fadeInDuration", 0.0f);
    fadeOutDuration = section.GetFloatDef("fadeOutDuration", 0.0f);

    // Must follow the "SMParams" block, whose restore loop would otherwise put the old box back.
    // An array of 5 or 7 entries is ignored whole and the box stays as it was.
    const psARRAY box = section.GetArray("lightBBox");
    if (!box.IsNull() && box.Count() == kBoxCount)
        for (int32_t i = 0; i < kBoxCount; ++i)
            shadow.bounds[i] = box.GetFloat(i, 0.0f);
    return true;
}

// A default description (not cycled, disabled at its end) gives RUNNING, HOLD and ONE_SHOT
// together. With animationCycled set the result is RUNNING alone, and animationDisableAtEnd has no
// effect.
uint32_t gsLightAnimationFlags(const gsLIGHT_DESC& desc)
{
    uint32_t flags = m3dVALUE_CTRL_RUNNING;
    if (!desc.animationCycled) {
        flags |= m3dVALUE_CTRL_HOLD;
        if (desc.animationDisableAtEnd)
            flags |= m3dVALUE_CTRL_ONE_SHOT;
    }
    return flags;
}

const char* gsLightTypeName(int32_t lightType)
{
    for (const TYPE_NAME& t : kTypeNames)
        if (t.type == lightType)
            return t.name;
    // A number outside the table gets the same fallback as unknown text in LightTypeOf.
    return "point";
}
