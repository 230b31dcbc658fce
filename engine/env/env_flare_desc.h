// A flare's description: how one camera-facing glow sprite looks at each
// distance, how it fades, blinks, flashes and brightens along its axis,
// and the lens flare it hands the post-processing.
//
// Load reads the keys of a section over the current values (a missing key
// keeps the value), in this order: "distVisible", "fadeOutDuration";
// "vision" with "dist" ("min", "max"), the curve "size" (in "vision", else
// in its "dist"), "sizeStretching", "isOriented" and "color" ("min", "max",
// four components, 255 each by default); "blinking" ("isBlinking",
// "blinkPeriod" and "blinkScale" min/max); "flashing" ("splineRadius",
// "isCycled"); "nameTex"; "ScaleMultCtrl" (read when it has "lnrType");
// "scale", "occlSizeScale", "offsetZ", "intensity", "lensFlare"; "zenith"
// ("angle", "scale", "intensity", "distance"). Without a size curve the
// curve is 1.0 at 0 to 1.5 at 1. LoadTexture then takes the texture
// manager's texture of "nameTex", loaded at once (flares are made after the
// level's textures load); a name whose picture cannot be loaded, an empty
// one, or no manager leaves the description without one (one error line
// naming the record, but for the empty name): such a flare is never drawn.
//
// Written once, at the flare's creation (main thread); read by any thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_value_source.h"
#include "engine/video/txm_texture.h"

class psSECTION;

inline constexpr const char gsFLARE_DEFAULT_TEXTURE[] = "lig_flare_02";

class gsFLARE_DESC {
public:
    gsFLARE_DESC();

    // See the file comment.
    void Load(const psSECTION& section);
    // The texture of textureName (the previous one dropped); false without.
    // `context` names the record in the error line.
    bool LoadTexture(const char* context);

    // The size curve at the normalised distance u (0..1).
    float SizeAt(float u) const { return size ? size->Evaluate(u) : 1.0f; }
    // The colour (0-255 components) at u: "min" at 0 to "max" at 1.
    m3dCOLOR ColourAt(float u) const;
    // The flash curve's value at x; 1 without one.
    float FlashAt(float x) const { return flash ? flash->Evaluate(x) : 1.0f; }
    bool HasTexture() const { return bool(texture); }

    dsSTRING textureName = dsSTRING(gsFLARE_DEFAULT_TEXTURE);
    float distNear = 1.0f;
    float distFar = 60.0f;
    float distVisible = 120.0f;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> size;
    float sizeStretching = 1.0f;
    bool isOriented = true;
    m3dCOLOR colourMin = {255.0f, 255.0f, 255.0f, 255.0f};
    m3dCOLOR colourMax = {255.0f, 255.0f, 255.0f, 255.0f};
    float fadeDuration = 0.2f;
    txmTEXTURE_REF texture;
    objVALUE_SOURCE_HANDLE scaleController;   // "ScaleMultCtrl"
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> flash;
    bool flashCycled = false;
    float flashRange = 0.0f;
    float flashStart = 0.0f;
    bool isBlinking = false;
    float blinkPeriodMin = 0.1f;
    float blinkPeriodMax = 0.1f;
    float blinkScaleMin = 1.0f;
    float blinkScaleMax = 1.0f;
    float scale = 1.0f;
    float offsetZ = 0.0f;
    float occlSizeScale = 0.07f;
    float intensity = 1.0f;
    float zenithAngle = 10.0f;   // degrees
    float zenithScale = 1.0f;
    float zenithIntensity = 1.0f;
    float zenithDistance = 32.0f;
    dsSTRING lensFlare;
};
