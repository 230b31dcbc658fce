// Spawn points and the file form of the AI spawn-point cache.
//
// A spawn point is a spot inside a spawn domain's volume where a unit fits:
// its position, a vector and a value (both for the AI spawn domain's own
// use) and the index of the domain area it belongs to (-1 for none).
//
// The cache file is a chunk file (each chunk: a 16-bit id, a 32-bit
// absolute end offset), numbers in the file's byte order:
//   241  i32 entry count, above 0
//   242  one per entry (chunks of other ids between them are passed over):
//        the domain name, zero-terminated (99 characters kept), then
//        243  i32 point count, 0 or more
//        244  the points, 28 bytes each: position, vector (3 floats each),
//             value (4 bytes); the area index is not stored.
// The reader trusts nothing of the file: every header must lie whole
// inside the file and its parent chunk, and every count is checked against
// its chunk's end before anything is read or allocated, so a damaged file
// is refused with the entries read before the damage kept.
//
// Any thread, one file at a time.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class fioFILE;

struct gsSPAWN_POINT {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV vector = {0.0f, 0.0f, 0.0f};
    uint32_t value = 0;
    int32_t area = -1;
};

struct gsSPAWN_CACHE_ENTRY {
    dsSTRING name;
    dsVECTOR<gsSPAWN_POINT> points;
};

// Chunk ids of the cache file.
enum : uint16_t {
    gsSPAWN_CACHE_COUNT = 241,
    gsSPAWN_CACHE_ENTRY_ID = 242,
    gsSPAWN_CACHE_POINT_COUNT = 243,
    gsSPAWN_CACHE_POINTS = 244,
};

// The longest domain name kept (a buffer of 100 bytes with its terminator).
inline constexpr int32_t gsSPAWN_CACHE_NAME_MAX = 99;
// The bytes of one stored point.
inline constexpr int32_t gsSPAWN_CACHE_POINT_BYTES = 28;

// Appends the file's entries to `out`. True when every entry the count
// chunk announced was read; false for a file without a leading count chunk
// above 0, for a chunk that runs past its parent or the file, or when the
// chunks end before the count is reached (the entries read are kept; an
// entry whose content is bad is not appended).
bool gsSpawnCacheRead(fioFILE& file, dsVECTOR<gsSPAWN_CACHE_ENTRY>& out);
// Writes the entries in the cache layout, closed by the end marker; the
// file must patch chunk ends (fioFLAG_PATCH_CHUNKS).
void gsSpawnCacheWrite(fioFILE& file, const dsVECTOR<gsSPAWN_CACHE_ENTRY>& entries);
