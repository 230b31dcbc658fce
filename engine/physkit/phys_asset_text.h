// The physics asset's text form: a parameter script that says everything an
// asset's bytes hold, written by phystool asset print and read by phystool
// asset pack (and the build, which packs the demo's assets from their texts).
//
// The top keys are flags, systems, breakables and ragdolls; the three lists
// are arrays of blocks whose keys are the fields of physASSET_SYSTEM,
// physASSET_BREAKABLE and physASSET_RAGDOLL by their names (bodies,
// constraints, pieces and bones arrays of blocks in turn; a transform a
// block of position [x y z] and rotation [x y z w]; a shape a block of kind,
// radius, halfHeight, halfExtents, points, triangles and children). Kinds
// are words: shapes none, sphere, box, capsule, cylinder, hull, mesh, list;
// constraints ballAndSocket, hinge, limitedHinge, ragdoll, generic, fixed.
// The flags and filter words are "0x" strings of up to 8 hex digits; a
// number the script's number text cannot hold exactly (beyond 2^31, some of
// the smallest) is written as the "0x" string of its 32 bits. A key left out
// keeps its field's default; an unknown key, a value of the wrong type or
// outside its field's range is refused.
//
// Text written from an asset reads back as that asset, every float bit for
// bit, so print then pack gives the bytes that were printed.
#pragma once

#include <string>

#include "engine/physkit/phys_asset.h"

// The asset as parameter-script text; false with the problem when a name
// holds a byte the text cannot carry (a NUL).
bool physAssetToText(const physASSET& asset, std::string& text, std::string* problem);
// Reads an asset from the text [start, end); false with the first problem
// (a parse error with its line, or the key path of a bad value, or what
// physCheckAsset finds) and out emptied.
bool physAssetFromText(const char* start, const char* end, physASSET& out, std::string* problem);
