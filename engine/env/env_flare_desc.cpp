/*
 * Fills a flare description from a record's section and binds its texture. The constructor makes a
 * default size curve, Load lays the section's keys over the current values, and LoadTexture looks
 * up whatever name Load left, so it must run after Load. The flash curve's range and start are
 * worked out once at load, so that the per-view size code need not scan the keys. ColourAt serves
 * the drawing afterwards and changes nothing.
 */
#include "engine/env/env_flare_desc.h"

#include <algorithm>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"

namespace {

constexpr float kFlatFlash = 1e-6f;
// Sub-sections are read on their own keys: a key missing there is not
// taken from the section around them.
constexpr int kOwn = PS_FIND_OWN_ONLY;

// An absent sub-section leaves both values alone, and so does an absent key for its own value:
// with 0.1 and 0.1 before, a section holding just a "max" of 0.5 gives 0.1 and 0.5.
void ReadMinMax(const psSECTION& section, const char* key, float& low, float& high)
{
    const psSECTION range = section.GetSectionDef(key, kOwn);
    if (range.IsNull())
        return;
    low = range.GetFloatDef("min", low, kOwn);
    high = range.GetFloatDef("max", high, kOwn);
}

// Falls back to white and not to the colour already set, so loading a "vision" without "color"
// resets both colours to white.
m3dCOLOR ReadColour(const psSECTION& section, const char* key)
{
    const m3dCOLOR white = {255.0f, 255.0f, 255.0f, 255.0f};
    return section.IsNull() ? white : section.GetVector4Def(key, white, kOwn);
}

}   // namespace

gsFLARE_DESC::gsFLARE_DESC()
{
    size = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    size->SetKeyCount(2);
    size->SetKey(0, 0.0f, 1.0f);
    size->SetKey(1, 1.0f, 1.5f);
}

// The clamp keeps a u outside 0..1 at an end colour; a red of 100 at "min" and 200 at "max" gives
// 125 at u = 0.25.
m3dCOLOR gsFLARE_DESC::ColourAt(float u) const
{
    const float t = std::clamp(u, 0.0f, 1.0f);
    return {colourMin.r + (colourMax.r - colourMin.r) * t, colourMin.g + (colourMax.g - colourMin.g) * t,
            colourMin.b + (colourMax.b - colourMin.b) * t, colourMin.a + (colourMax.a - colourMin.a) * t};
}

void gsFLARE_DESC::Load(const psSECTION& section)
{
    distVisible = section.GetFloatDef("distVisible", distVisible);
    fadeDuration = section.GetFloatDef("fadeOutDuration", fadeDuration);

    const psSECTION vision = section.GetSectionDef("vision", kOwn);
    if (!vision.IsNull()) {
        const psSECTION dist = vision.GetSectionDef("dist", kOwn);
        if (!dist.IsNull()) {
            distNear = dist.GetFloatDef("min", distNear, kOwn);
            distFar = dist.GetFloatDef("max", distFar, kOwn);
        }
        // The curve in "vision" wins; the one in "dist" is tried when that read fails and "dist"
        // exists.
        if (!vision.GetSpline("size", size, kOwn) && !dist.IsNull())
            dist.GetSpline("size", size, kOwn);
        sizeStretching = vision.GetFloatDef("sizeStretching", sizeStretching, kOwn);
        isOriented = vision.GetBoolDef("isOriented", isOriented ? 1 : 0, kOwn) != 0;
        const psSECTION colour = vision.GetSectionDef("color", kOwn);
        colourMin = ReadColour(colour, "min");
        colourMax = ReadColour(colour, "max");
    }

    const psSECTION blinking = section.GetSectionDef("blinking", kOwn);
    if (!blinking.IsNull()) {
        isBlinking = blinking.GetBoolDef("isBlinking", isBlinking ? 1 : 0, kOwn) != 0;
        ReadMinMax(blinking, "blinkPeriod", blinkPeriodMin, blinkPeriodMax);
        ReadMinMax(blinking, "blinkScale", blinkScaleMin, blinkScaleMax);
    }

    const psSECTION flashing = section.GetSectionDef("flashing", kOwn);
    if (!flashing.IsNull()) {
        if (flashing.GetSpline("splineRadius", flash, kOwn)) {
            float low = 0.0f;
            float high = 0.0f;
            for (int i = 0; i < flash->GetKeyCount(); ++i) {
                float value = 0.0f;
                flash->GetKeyValue(i, &value);
                // The first key seeds both bounds, so a curve lying wholly above or below zero
                // does not get zero as a false bound.
                low = i == 0 ? value : std::min(low, value);
                high = i == 0 ? value : std::max(high, value);
            }
            flashRange = high - low;
            flashStart = low;
            // ScreenSize skips the flash curve when the range is not above 1e-6, so zeroing both
            // fields turns a flat curve off.
            if (flashRange < kFlatFlash)
                flashRange = flashStart = 0.0f;
        }
        flashCycled = flashing.GetBoolDef("isCycled", flashCycled ? 1 : 0, kOwn) != 0;
    }

    textureName = section.GetStringDef("nameTex", textureName);

    const psSECTION controller = section.GetSectionDef("ScaleMultCtrl", kOwn);
    if (!controller.IsNull() && controller.HasKey("lnrType", kOwn))
        scaleController = objCreateValueSource(controller);

    scale = section.GetFloatDef("scale", scale);
    occlSizeScale = section.GetFloatDef("occlSizeScale", occlSizeScale);
    offsetZ = section.GetFloatDef("offsetZ", offsetZ);
    intensity = section.GetFloatDef("intensity", intensity);
    lensFlare = section.GetStringDef("lensFlare", lensFlare);

    const psSECTION zenith = section.GetSectionDef("zenith", kOwn);
    if (!zenith.IsNull()) {
        zenithAngle = zenith.GetFloatDef("angle", zenithAngle, kOwn);
        zenithScale = zenith.GetFloatDef("scale", zenithScale, kOwn);
        zenithIntensity = zenith.GetFloatDef("intensity", zenithIntensity, kOwn);
        zenithDistance = zenith.GetFloatDef("distance", zenithDistance, kOwn);
    }
}

bool gsFLARE_DESC::LoadTexture(const char* context)
{
    // Dropped first, so that each failing path below leaves the description without a texture,
    // which the test and draw loops take as a reason to skip the flare.
    texture.Release();
    if (textureName.IsEmpty())
        return false;
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* found = textures ? textures->GetTexture(textureName.CStr(), 0) : nullptr;
    // Flares are made after the level's texture step and the renderer binds
    // only loaded textures: the texture loads now. One whose picture cannot
    // be found or read is none.
    if (found && !textures->RequestLoad(found))
        found = nullptr;
    texture.Assign(found);
    if (!found)
        osErrorOutput("%s: flare texture \"%s\" not found; the flare is not drawn\n", context ? context : "flare",
                      textureName.CStr());
    return found != nullptr;
}
