// The scene's light records (chunk 640 of a scene file): the record the
// scene keeps per light (objSCENE::lights), its writer and its reader.
//
// A light record is the scene file's description of one light; the light
// manager's objLIGHT_DESC (obj_light.h) is the shader side's, with its own
// type numbers (3 there is directional). Types, fall-off modes and the
// meaning of the fields beyond storing them belong to their users (light
// influence and bounds, the renderer).
//
// File form, inside chunk 640 (an int count n, then n lights): per light
// chunk 651 {int type; bit-set record of the flags: u16 bit count 4, one
// byte, bit 0 = flag 0x1, bit 1 = 0x2, bit 2 = 0x4, bit 3 = 0x10}, then its
// chunks 642 name, 643 matrix (16 floats), 644 colour (3 floats), 645 range
// pair (2 floats), 652 (box lights) three 3-float vectors, 650 fall-off
// name, 646 {ratio x radius, radius}, 648 script section (chunk 442), 649
// affixes; an end marker after each light, and another after chunk 640.
// The reader also takes 641 {int type; int flags} in place of 651 and steps
// over 647 and unknown chunks.
//
// Loading thread only; the readers and writers use the current object file
// (objSetLoadFile).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ps/ps_section.h"

class objSCENE;

// Light record types.
enum : int32_t {
    objLIGHT_REC_POINT = 0,
    objLIGHT_REC_SPOT = 1,          // cone along the negated third axis
    objLIGHT_REC_NO_POSITION = 2,   // directional or ambient
    objLIGHT_REC_TUBE = 3,          // line along the third axis
    objLIGHT_REC_BOX = 4,           // the three box vectors bound it
};

// Fall-off modes, by their file names "no", "linear", "quadratic", "cubic",
// "shader", "shader_fast".
enum : int32_t {
    objLIGHT_FALLOFF_NO = 0,
    objLIGHT_FALLOFF_LINEAR = 1,
    objLIGHT_FALLOFF_QUADRATIC = 2,
    objLIGHT_FALLOFF_CUBIC = 3,
    objLIGHT_FALLOFF_SHADER = 4,
    objLIGHT_FALLOFF_SHADER_FAST = 5,
    objLIGHT_FALLOFF_COUNT = 6,
};

// Light record flags. 0x1, 0x2, 0x4 and 0x10 are stored in the file.
inline constexpr uint32_t objLIGHTR_FLAG_1 = 0x1;
inline constexpr uint32_t objLIGHTR_FLAG_2 = 0x2;
inline constexpr uint32_t objLIGHTR_FLAG_4 = 0x4;
inline constexpr uint32_t objLIGHTR_READ = 0x10;   // set on every light read from a file

// The largest inner ratio a light keeps (chunk 646).
inline constexpr float objLIGHT_MAX_RATIO = 0.999999f;

struct objLIGHT_RECORD {
    uint32_t flags = 0;
    dsSTRING affixes;   // chunk 649
    psSECTION script;   // chunk 648, "Light %s script"
    dsSTRING name;      // chunk 642
    int32_t type = objLIGHT_REC_POINT;
    int32_t falloff = objLIGHT_FALLOFF_NO;        // a read light starts at linear
    m3dMATR matrix;                               // rows x, y, third axis (direction), position
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // R, G, B, A (A is 1 once read)
    float scale[2] = {1.0f, 1.0f};                // the two factors both radii are scaled by
    float range[2] = {0.0f, 0.0f};                // inner and outer radius
    // Box lights: per axis the upper inner bound, the lower inner bound and
    // the outer half-extent.
    m3dV box[3] = {};
    // Spots: the full cone angle in degrees; tubes: the tube radius.
    float radius = 0.0f;
    // The inner share of the radius, 0 .. objLIGHT_MAX_RATIO.
    float ratio = 0.0f;
    // Set together by the scene when the light is registered.
    uint8_t kind = 2;
    int16_t id = -1;

    objLIGHT_RECORD() { matrix.SetIdentity(); }
};

// The fall-off mode's file name; "linear" for a mode out of range.
const char* objLightFalloffName(int32_t falloff);
// The mode of a fall-off name, compared without regard to case; `fallback`
// when none matches.
int32_t objLightFalloffFromName(const char* name, int32_t fallback);

// Writes chunk 640 with the scene's lights when it has any; nothing
// otherwise. True.
bool objWriteLights(objSCENE& scene);
// Reads chunk 640 at the current file's position into the scene's lights
// (emptied first). True when the next chunk is not 640 (nothing read);
// false when a light does not start with 651 or 641, a chunk is damaged or
// an end marker is missing (the lights read before stay). Names are read
// bounded to 64 bytes and affixes to 1024.
bool objReadLights(objSCENE& scene);
