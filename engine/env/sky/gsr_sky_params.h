// The parameters of one sky: an analytic atmosphere (a planet sphere and
// an atmosphere shell around it, Rayleigh and Mie scattering constants),
// a sun with its colour and direction, an optional sky texture and the sun
// disc and flare; read from the sub-section "sky" of a parameter script.
//
// Colours are four floats red, green, blue, alpha in linear light (the
// data gives 0-255, envLinearColour). Lengths are in the units of the
// radii; angles in degrees but the visible vertical angle (radians).
//
// Any thread; the functions touch only what they are given.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class psSECTION;

struct gsrSKY_SPHERE {
    m3dV centre = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};

struct gsrSKY_PARAMS {
    // The sun disc and flare ("sunFlare").
    float discColour[4] = {};
    float discIntensity = 0.0f;
    float discSize = 0.0f;
    float flareColour[4] = {};
    float flareIntensity = 0.0f;
    float flareSize = 0.0f;
    float lensFlareIntensity = 0.0f;
    dsSTRING lensFlare;   // the lens-flare effect of the sun
    // The atmosphere.
    gsrSKY_SPHERE planet;            // "earth_radius"
    gsrSKY_SPHERE atmosphere;        // "atmosphere_radius"
    float inverseThickness = 0.0f;   // 1 / (atmosphere radius - planet radius)
    float viewHeight = 0.0f;         // above the planet's surface
    float rayleighK = 0.0f;
    float rayleighH = 0.0f;   // scale height
    float mieK = 0.0f;
    float mieG = 0.0f;          // asymmetry
    float mieH = 0.0f;          // scale height
    float wavelength[3] = {};   // red, green, blue
    // A texture drawn in place of the computed sky.
    dsSTRING skyTexture;
    float skyTextureIntensity = 0.0f;
    float skyTextureRotation = 0.0f;   // about the vertical axis
    // The sun.
    float sunColour[4] = {};
    float sunColourMultiplier = 0.0f;
    m3dV sunDirection = {0.0f, 0.0f, 0.0f};   // unit, towards the sun
    float sunPitch = 0.0f;
    float sunAzimuth = 0.0f;
    m3dV viewer = {0.0f, 0.0f, 0.0f};   // (0, planet radius + view height, 0)
    float visibleVertAngle = 0.0f;      // the largest angle from the zenith the dome covers
    int32_t outscatterFromFog = 0;      // the fog dims the sky
    float outscatterFromFogAmount = 0.0f;
};

// Reads the sub-section "sky" of `section` into `record`. Keys missing
// keep the record's value ("earth_radius", "atmosphere_radius",
// "view_height", "rayleighK", "rayleighH", "mieK", "mieG", "mieH",
// "wavelength", "sunColorMultiplier", "outscatterFromFog",
// "outscatterFromFogAmount") or reset it ("skyTexture",
// "skyTextureIntensity", "skyTextureRotation", "sunColor",
// "visibleVertAngle", and within a "sunFlare" section its seven keys and
// "lensFlare"; without "sunFlare" the disc, the flare and the lens flare
// keep theirs). The sun follows "sunAzimuth" and "sunPitch" (each keeps
// its value when missing) when either is given, else "sunDir"
// (normalised, straight up when too short), whose angles are then written
// back into the section's "sky" so that a second read takes the angles.
//
// An atmosphere the tables cannot be computed from is refused whole, the
// record untouched: false, with the reason in `refusal` (when given; no
// file name), e.g. "atmosphere_radius 6360 not above earth_radius 6360 +
// view_height 0.1". True otherwise, also when the section has no "sky".
bool gsrReadSkyParams(const psSECTION& section, gsrSKY_PARAMS& record, dsSTRING* refusal = nullptr);

// Whether the tables can be computed from `record`: finite radii, a
// planet radius and view height of 0 or more below an atmosphere radius
// of at most 1e18, positive finite scale heights and wavelengths,
// scattering constants of 0 or more, a finite sun direction and visible
// vertical angle. False with the reason in `refusal` (when given).
bool gsrCheckSkyParams(const gsrSKY_PARAMS& record, dsSTRING* refusal = nullptr);
