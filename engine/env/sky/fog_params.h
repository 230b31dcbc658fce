// The fog parameter block: one fixed record of twenty 32-bit values that
// describes a level's global fog. Fog domains and sky-fog presets carry
// one each, every camera blends between four of them, and the fog drawing
// reads the current one of the camera it draws for.
//
// A block is plain data copied as its 80 bytes; the six further values
// (`geometric`, `linear`) are set by no key and travel with the block
// through copies and blends.
//
// Any thread; the functions touch only what they are given.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class psSECTION;

struct fogPARAMS {
    float density = 0.0f;
    float geometric[3] = {};   // blended geometrically
    float linear[3] = {};      // blended linearly
    float artistDensityOffset = 0.0f;
    float volumeDensityOffset = 0.0f;
    float cutoffDistance = 0.0f;
    float seaLevel = 0.0f;
    float height = 0.0f;    // "atmosphereHeight" x heightScale x 0.5
    float colour[4] = {};   // linear light; alpha is never blended
    float colourMultiplier = 0.0f;
    int32_t inscatterFromSky = 0;   // 0 or 1
    float rayleighInscatter = 0.0f;
    float heightScale = 0.0f;   // at least 1e-6 once read; never blended
};
static_assert(sizeof(fogPARAMS) == 80, "the block is copied as 80 raw bytes");

// Fills `block` from the sub-section "fog" of `section`, every key
// optional with its default: "density", "artistTweakDensityOffset",
// "volumeDensityOffset", "atmosphereCutoffDist", "atmosphereSeaLevel",
// "colorMultiplier", "rayleighInscatter" (0), "inscatterFromSky" (false),
// "atmosphereHeightScale" (2, at least 1e-6), "atmosphereHeight" (0,
// stored times the scale times 0.5) and "color" (0 0 0 0, in 0-255 units,
// stored linear: envLinearColour). Without a "fog" sub-section the block
// is left as it is; `geometric` and `linear` are never touched.
void fogReadParams(const psSECTION& section, fogPARAMS& block);

// out = the blend of `from` (t = 0) and `to` (t = 1): density and the
// colour multiplier geometrically with an offset of 1e-6 (defined from
// 0 on), `geometric` and the height geometrically (a value of 0 or less at
// either end blends linearly instead), the in-scatter switch takes `to`
// from t = 0.5 on, everything else linearly. Colour alpha and the height
// scale of `out` are not written. `out` may be `to` or `from`.
void fogBlend(const fogPARAMS& to, const fogPARAMS& from, fogPARAMS& out, float t);

// Appends the block's text, one "key: value" line each: density,
// artistTweakDensityOffset, volumeDensityOffset, atmosphereHeight (as
// stored), atmosphereCutoffDist, atmosphereSeaLevel, color (red, green,
// blue), colorMultiplier, inscatterFromSkyAmount, inscatterFromSky (true
// or false).
void fogDumpParams(dsSTRING& text, const fogPARAMS& block);
