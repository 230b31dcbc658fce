// Collision-type bits named by the blocks of an object's property text:
// the "cdt_on_" names (collide only with these) and the "cdt_off_" names
// (collide with everything but these), with the two geometry-resolution
// names, as cdt_flags.h numbers them. A set is 64 bits: the low word is
// m3dOBJECT::flags64[0], the high word flags64[1].
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

// The bits the on-set blocks present in the text name. The rain block
// counts only for an object of the level (levelObject); the rocket blocks
// name no bit.
uint64_t cdtGetOnBits(const dsSTRING& propertyText, bool levelObject);
// The bits the off-set blocks present in the text name, by the same rules.
uint64_t cdtGetOffBits(const dsSTRING& propertyText, bool levelObject);
