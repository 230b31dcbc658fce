// A light's shadow-map settings read from its "SMParams" section.
#include <strings.h>

#include "engine/obj/obj_light.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int32_t kBoundsCount = 6;

struct RESOLUTION_NAME {
    const char* name;
    int32_t index;
};
// Index 1 is absent because ResolutionIndex answers "high" before it looks here.
constexpr RESOLUTION_NAME kResolutionNames[] = {{"extra", 0}, {"mid", 2}, {"lowmid", 3}, {"low", 4}};

// -1 for a name outside the table.
int32_t ResolutionIndex(const char* name)
{
    // Case is ignored here and in the table, so "High" and "LOW" are accepted.
    if (strcasecmp(name, "high") == 0)
        return 1;
    for (const RESOLUTION_NAME& r : kResolutionNames) {
        if (strcasecmp(name, r.name) == 0)
            return r.index;
    }
    return -1;
}

}   // namespace

objLIGHT_SHADOW objReadLightShadow(const psSECTION& settings)
{
    objLIGHT_SHADOW out;
    objReadLightShadow(settings, out, nullptr);
    return out;
}

// Values already in out serve as the defaults, so a caller can preset them or layer one section
// over another. A null section leaves out untouched.
void objReadLightShadow(const psSECTION& settings, objLIGHT_SHADOW& out, const char* lightName)
{
    if (settings.IsNull())
        return;
    out.nearDistance = settings.GetFloatDef("nearPlaneSM", out.nearDistance);
    out.shadowDistance = settings.GetFloatDef("pssmDist", out.shadowDistance);
    out.splitDistance = settings.GetFloatDef("pssmFarPlane", out.splitDistance);
    out.splitCount = settings.GetIntDef("numSplits", out.splitCount);
    out.blurScale = settings.GetFloatDef("filterRadiusScale", out.blurScale);
    out.sizeFalloff = settings.GetFloatDef("resolutionReduceSpeed", out.sizeFalloff);
    out.lodScale = settings.GetFloatDef("distVisFactor", out.lodScale);
    out.excludeGrass = uint8_t(settings.GetBoolDef("excludeGrass", out.excludeGrass) != 0);
    out.noShadowData = uint8_t(settings.GetBoolDef("disableSMData", out.noShadowData) != 0);
    // Preset so that the buffer holds a valid name even if nothing is written to it.
    char name[128] = "high";
    settings.GetText("smResolution", name, int(sizeof name));
    const int32_t index = ResolutionIndex(name);
    // The overload that returns a value passes no light name, so an unknown resolution falls back
    // silently there.
    if (index < 0 && lightName)
        osLogOutput("light \"%s\": shadow-map resolution \"%s\" is none of extra, high, mid, lowmid, low; high\n",
                    lightName, name);
    // Unlike the fields above, this one does not keep its earlier value: an unknown name such as
    // "ultra" gives -1 and is stored as 1.
    out.sizeIndex = index < 0 ? 1 : index;
    const psARRAY box = settings.GetArray("lightBBox");
    // An array of any other length is ignored as a whole, so the bounds are never half replaced.
    if (!box.IsNull() && box.Count() == kBoundsCount) {
        for (int32_t i = 0; i < kBoundsCount; ++i)
            out.bounds[i] = box.GetFloat(i, 0.0f);
    }
}
