// The level's pre-placed decal list: a binary file named after the level
// with the extension ".scr", in the level's folder.
//
// Layout (little-endian): a count (int32), then per decal: the decal type's
// name (int32 length, then that many characters), the position (3 floats),
// the surface normal (3 floats), the size (float), the rotation (float,
// degrees) and the alias index (one byte).
//
// The reader is bounded by the bytes it is given: a count below 0, or one
// that more decals than the bytes left could hold, is taken as the number of
// whole decals that fit (a decal takes at least 37 bytes); a name length
// below 0 or past the bytes left ends the list there. A list that ends
// before its count keeps the decals read before the cut, and the reader
// says so once on stderr ("decals: NAME: cut at decal I of N"). Nothing is
// allocated before its bytes are known to be there. Decals that are not
// finite (position, normal, size or rotation) are skipped with a line each.
//
// Any thread; the loading of the level's file is the decal manager's
// (fx_decal_manager.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/m3d/m3d_vector.h"

struct PlacedDecal {
    std::string typeName;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV normal{0.0f, 1.0f, 0.0f};
    float size = 0.0f;
    float rotation = 0.0f;
    uint8_t alias = 0;
};

// The bytes of one decal apart from its name's characters.
inline constexpr size_t fxPLACED_DECAL_MIN_BYTES = 4 + 12 + 12 + 4 + 4 + 1;

// Reads the list in data (size bytes); `name` names it in messages.
// Answers the decals read; `cut` (when given) says whether the list ended
// before its count.
std::vector<PlacedDecal> fxReadPlacedDecals(const uint8_t* data, size_t size, const char* name, bool* cut = nullptr);
