// Light constants and the specular fit table.
//
// Shaders receive lights as fixed records of sixteen floats
// (vidLIGHT_RECORD) and read them from one global block, the light-constant
// table (vidLIGHT_TABLE), which the object library fills once per draw setup
// (FillLightTable, engine/draw/vid_light_pack.h, packs each light with
// PackLight) and the draw-stream code uploads.
//
// Shaders approximate the specular power t^n on [0, 1] by (o + s·t)^4 with a
// line fitted per exponent: the specular fit table of 24 rows {slope,
// offset}, built once when the video driver starts (vidDRIVER::StartDriver)
// and read through SpecularFitRow.
//
// Everything here runs on the thread holding the video lock.
#pragma once

#include <cstdint>

// One light as a shader reads it: sixteen floats.
//  0-2  a directional light's negated unit direction, else the position
//  3    0 for a directional light, 1 otherwise
//  4-6  colour red, green, blue times the light's intensity
//  7    spot offset
//  8-10 unit direction
//  11   spot scale
//  12-14 attenuation terms
//  15   luminance of the scaled colour (0.3 R + 0.59 G + 0.11 B)
// For a spot, cos(angle off the axis) × scale + offset is 0 on the outer
// cone and 1 on the inner one; lights without a cone have offset 1, scale 0.
struct vidLIGHT_RECORD {
    float v[16] = {};
};
static_assert(sizeof(vidLIGHT_RECORD) == 64, "a light record is sixteen floats");

// Record places of a group in each list, and how many of them are used.
inline constexpr int32_t vidLIGHT_PLACES = 28;
inline constexpr int32_t vidLIGHT_FIRST_USED = 4;     // first list: the shadow-map lights
inline constexpr int32_t vidLIGHT_SECOND_USED = 25;   // second list: the ordinary lights
// At most two groups (one a camera) are filled.
inline constexpr int32_t vidLIGHT_GROUPS = 2;

// The light-constant table: one global block of 7,188 bytes, zeroed before
// each fill. Group g's first-list lights sit in first[g][0..3] and its
// second-list lights in second[g][0..24]; unused places of those ranges hold
// the padding record (vidLightPaddingRecord).
struct vidLIGHT_TABLE {
    int32_t groupCount = 0;
    int32_t firstCount[vidLIGHT_GROUPS] = {};
    int32_t secondCount[vidLIGHT_GROUPS] = {};
    vidLIGHT_RECORD second[vidLIGHT_GROUPS][vidLIGHT_PLACES];
    vidLIGHT_RECORD first[vidLIGHT_GROUPS][vidLIGHT_PLACES];
};
static_assert(sizeof(vidLIGHT_TABLE) == 7188, "the light-constant table is a 7,188-byte block");

// The one light-constant table of the process.
vidLIGHT_TABLE& vidGetLightTable();
// The record of an empty place: all 0 but float 3 = 1.
const vidLIGHT_RECORD& vidLightPaddingRecord();

// Spot terms from the outer cone angle (degrees) and the cone factor (inner
// angle = outer × factor): scale = 1 / (cos(inner / 2) − cos(outer / 2)),
// offset = −cos(outer / 2) × scale. Cones whose two cosines (nearly)
// coincide get a finite, very steep edge instead of a division by zero.
void vidSpotTerms(float coneAngleDeg, float coneFactor, float& scale, float& offset);

// --- specular fit table

inline constexpr int32_t vidSPECULAR_FIT_ROWS = 24;

struct vidSPECULAR_FIT_ROW {
    float slope = 0.0f;
    float offset = 0.0f;
};

// The exponent row r samples: 0, 2, .., 16 (rows 0-8), 20, 24, .., 48 (rows
// 9-16), 56, 64, .., 104 (rows 17-23); -1 outside 0-23.
int32_t vidSpecularFitExponent(int32_t row);
// Fits the line s·t + o for exponent n: through the points where
// (o + s·t)^4 = t^n at t = c and t = 1, with the crossing c chosen so that the
// largest errors on [0, c] and [c, 1] agree within 0.0001 (the fourth power
// is taken as 0 where o + s·t < 0).
vidSPECULAR_FIT_ROW vidFitSpecularExponent(int32_t exponent);
// Fills the 24 rows; the video driver's start calls it.
void BuildSpecularFitTable();
// The 24 rows (zero until BuildSpecularFitTable has run).
const vidSPECULAR_FIT_ROW* vidGetSpecularFitTable();
// The table row an integer exponent maps to: i = e / 2; past 8 the rows
// step by 4, past 16 by 8; clamped to 0-23.
int32_t vidSpecularFitRowIndex(int32_t exponent);
// The slope and offset of the row for exponent e.
const vidSPECULAR_FIT_ROW& SpecularFitRow(int32_t exponent);
