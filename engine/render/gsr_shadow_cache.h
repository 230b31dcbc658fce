// The level shadow cache: the static light records of a level with their
// caster objects, as the ".sm" side file and the package block "SceneSM"
// hold them.
//
// Layout (little-endian, 4-byte integers and floats): the level's 16-byte
// signature, the version 1046, the record count, then per record the light
// description (position, direction, range, cone angle, kind, name as a
// length and its characters, dynamic flag), the opaque casters (count, then
// each an object record), the transhole casters (count, then each its
// texture name, its alpha-test byte and the object record), for a point
// light with a clear dynamic flag one face byte per opaque and transhole
// caster, and last one 32-byte domain mask per opaque and transhole caster.
//
// The reader trusts nothing: counts and lengths are bounded by the bytes
// left, names are cut to 63 characters, face bytes above 5 and short reads
// make the whole cache bad, and a bad cache loads no record.
//
// Loading thread only (the object reader's hooks are process-wide).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/render/gsr_shadow_light.h"

class fioFILE;
class objNODE_TABLE;

constexpr int32_t gsSM_CACHE_VERSION = 1046;
// Face bytes index the six faces of a point light's cube.
constexpr int32_t gsSM_MAX_FACE = 5;

enum class gsSM_CACHE_READ {
    OK,
    WRONG_LEVEL,     // another level's signature
    WRONG_VERSION,   // not 1046
    BAD_DATA,        // a count, length, face byte or object that is not there or out of range
};

// Reads a cache from the file's position into records (emptied first; the
// caller owns what is added). The signature is the current level's (null:
// no level, which reads nothing and answers WRONG_LEVEL). table resolves the
// casters' references (null: each caster its own). Anything but OK leaves
// records empty.
gsSM_CACHE_READ gsSmReadCache(fioFILE& file, const uint8_t* signature, objNODE_TABLE* table,
                              dsVECTOR<gsSM_STATIC_LIGHT*>& records);

// Writes the records after the signature and version. False when a write
// failed or a record's lists disagree in length.
bool gsSmWriteCache(fioFILE& file, const uint8_t* signature, const dsVECTOR<gsSM_STATIC_LIGHT*>& records);

// Deletes the records (and their casters) and empties the vector.
void gsSmDestroyRecords(dsVECTOR<gsSM_STATIC_LIGHT*>& records);
