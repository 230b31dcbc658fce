// Single scattering through a spherical atmosphere, integrated on the CPU
// from a sky's parameters: the in-scatter seen along one view direction,
// the average of the horizon ring, the two lookup tables of in-scatter by
// view direction (Rayleigh and Mie) as texel bytes, and the sky dome mesh.
//
// The model: the planet a sphere of radius Rp at the origin, the
// atmosphere's outer sphere of radius Ra around it, the viewer V at
// (0, Rp + h, 0); density exp(-height / H) above the planet's surface;
// optical depths by a 30-step trapezoid, the view ray by 20 samples. The
// phase functions, the wavelength factor of the Rayleigh term and the sun
// colour are left to the renderer.
//
// Pure functions of their arguments: any thread. A record that
// gsrCheckSkyParams refuses gives zero in-scatter (no sky) rather than
// what the arithmetic would.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

struct gsrSKY_PARAMS;

inline constexpr int32_t gsrSKY_TABLE_SIZE = 64;
inline constexpr int32_t gsrSKY_DOME_RINGS = 32;
inline constexpr int32_t gsrSKY_DOME_SEGMENTS = 64;

struct gsrSKY_INSCATTER {
    float rayleigh[4] = {};   // the fourth is 0
    float mie[4] = {};
};

// The in-scatter along the unit direction `direction` from the viewer.
gsrSKY_INSCATTER gsrSkyInscatter(const gsrSKY_PARAMS& sky, const m3dV& direction);

// The average in-scatter of the `n` directions (cos f, 0, sin f), f = i 2 pi
// / (n - 1): the first and the last direction are the same.
gsrSKY_INSCATTER gsrSkyHorizon(const gsrSKY_PARAMS& sky, int32_t n);

// The two tables of n x n texels, row i at the angle i visibleVertAngle /
// (n - 1) from the zenith, column j at the azimuth j 2 pi / (n - 1). Each
// texel is four bytes {magnitude, red, green, blue}: the colour over its
// largest component's square root of the table's scale, to the power
// 1 / 2.2, and the magnitude sqrt(largest / scale); the scale is the
// largest component of the table (0 for a table of zeros, whose texels
// are all 0). The shader gets back colour^(1 / 0.45454544) x magnitude x
// scale.
struct gsrSKY_TABLES {
    int32_t size = 0;
    float rayleighScale = 0.0f;
    float mieScale = 0.0f;
    dsVECTOR<uint8_t> rayleigh;   // size x size x 4, row by row
    dsVECTOR<uint8_t> mie;
};
void gsrSkyComputeTables(const gsrSKY_PARAMS& sky, int32_t n, gsrSKY_TABLES& out);

// The four bytes of one texel of in-scatter `rgb` in a table of `scale`.
void gsrSkyEncodeTexel(const float rgb[3], float scale, uint8_t out[4]);

// The texel the sky samples for four table bytes, as four bytes in the
// order of an A8R8G8B8 texture's memory {blue, green, red, magnitude}:
// each colour byte b taken back to linear light as (b / 255)^(1 /
// 0.45454544), the inverse of the table's encoding, and stored as
// round(255 sqrt(linear)), the magnitude byte as it is. The shader squares
// a lookup's colour to get linear light back and multiplies it by the
// magnitude, within sqrt(linear) / 255 + 1 / (4 x 255^2) of the byte's
// decode (an 8-bit texture read with no decode by the sampler, the cheap
// read): at most 0.64 of the step between two bytes' values there, 0.9
// for byte 1, whose root rounds to that of byte 2.
void gsrSkyRootTexel(const uint8_t texel[4], uint8_t out[4]);

// The dome: 32 rings from the zenith to visibleVertAngle of 64 vertices
// {x, y, z, u, v}, on a half-ellipsoid of horizontal radius Ra and height
// Ra / 2 around (0, h, 0), u = segment / 63, v = ring / 31; two triangles
// per quad of neighbouring rings and segments, 16-bit indices (2,048
// vertices, 11,718 indices). Both vectors are emptied first.
struct gsrSKY_DOME_VERTEX {
    float x, y, z, u, v;
};
void gsrSkyComputeDome(const gsrSKY_PARAMS& sky, dsVECTOR<gsrSKY_DOME_VERTEX>& vertices, dsVECTOR<uint16_t>& indices);

// Whether the functions above give the same for `a` as for `b`: every
// field they read (the radii, the inverse thickness, the view height, the
// four scattering constants and scale heights, the wavelengths, the sun
// direction, the viewer and the visible vertical angle) equal bit for bit.
// The sun's colour, the Mie asymmetry, the disc, the flare and the sky
// texture play no part.
bool gsrSkySameScatter(const gsrSKY_PARAMS& a, const gsrSKY_PARAMS& b);
