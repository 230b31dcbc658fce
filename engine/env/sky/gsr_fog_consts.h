// The per-camera fog constants: the camera's current fog parameter block
// and the sky turned into the values every fogged pass reads, and the
// height fog's transmittance and the atmosphere's colour on the CPU (the
// local fog colour of the fog volumes is seen through them).
//
// One set, valid for the camera being rendered: the render job prepares it
// camera by camera (gsrPrepareFogConstants) before the camera's passes.
#pragma once

#include "engine/m3d/m3d_vector.h"

struct fogPARAMS;
struct gsrSKY;

struct gsrFOG_CONSTANTS {
    float fogColor[4] = {};            // colour x multiplier, 0
    float fogColor2[4] = {};           // the fog volumes' local fog colour, 0
    float fogSunDir[4] = {};           // the direction the sunlight travels, 0
    float fogRayleighFactor[4] = {};   // the fog's in-scatter of sunlight per channel, 0
    float fogColorHDR[4] = {};
    float fogColor2HDR[4] = {};
    float fogRayleighFactorHDR[4] = {};
    // {density at the camera's height rho, 1 / atmosphere height, rho x
    // artist density offset, cut-off distance}
    float fogParams[4] = {};
};

gsrFOG_CONSTANTS& gsrGetFogConstants();

// The fog terms at height `y`: {rho, 1 / H, rho x artist density offset,
// cut-off distance} with rho = density x exp(-(y - sea level) / H) and H
// the stored atmosphere height (at least 1e-6, so that the falloff stays
// defined).
void gsrFogParamsAt(const fogPARAMS& fog, float y, float out[4]);

// The set from `fog` seen at the eye, the sky's sun and scattering values
// and `exposure`, the camera's HDR scale of colours (1 without HDR):
// fogColor, fogSunDir, fogRayleighFactor (Rayleigh in-scatter amount x
// rayleighK x the horizon's Rayleigh average x the sun's colour and
// multiplier / wavelength^4), their HDR forms and fogParams. fogColor2 is
// left to gsrPrepareLocalFogColor.
void gsrPrepareFogConstants(const fogPARAMS& fog, const gsrSKY& sky, const m3dV& eye, float exposure);
// fogColor2 and fogColor2HDR from the fog volumes' local fog colour.
void gsrPrepareLocalFogColor(float exposure);

// The transmittance (the fourth component; the others 0) of the height
// fog of `fogParams` between the eye and `point`, base 2: beyond the
// cut-off distance the path counts as cut to it, a path that climbs or
// falls integrates the exponential falloff (a height change of at most
// 0.01 counts as level), and the even fog's share is taken off. In [0, 1].
m3dCOLOR gsrFogTransmittance(const float fogParams[4], const m3dV& point, const m3dV& eye);
// The colour of the atmosphere seen along `direction` (any length; a zero
// one reads as looking down the sun): fogRayleighFactor x the Rayleigh
// phase (1 + cos^2) 0.75 + fogColor; the fourth component phase x 255.
m3dCOLOR gsrAtmosphereColor(const gsrFOG_CONSTANTS& constants, const m3dV& direction);
