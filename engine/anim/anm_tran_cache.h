// The ".abd" cache of compiled transition tables: "animation/NAME.abd"
// under the working folder, a 16-byte header (magic, format, the
// description's version, then the table set's own form: the table count
// and each table's n and cells, animTRANSITION_SET::Write).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;
struct animTRANSITION_SET;
struct animTRAN_LOADER;

inline constexpr uint32_t animTRAN_CACHE_MAGIC = 0xFF000000u;
inline constexpr int32_t animTRAN_CACHE_FORMAT = 6;

// "animation/" + name + ".abd"; empty for an empty name or one that could
// leave the folder (a separator, "..", a drive colon).
dsSTRING animTranCachePath(const char* setName);

// Reads a cache into out: false (out untouched) for another magic or
// format, a stored version below the requested one, or tables that do not
// read. With expected, a table count above its count or a table whose n is
// not its entry is a miss too, found before anything is allocated.
bool animTranCacheReadFile(fioFILE& file, int32_t version, const dsVECTOR<int32_t>* expected, animTRANSITION_SET& out);
void animTranCacheWriteFile(fioFILE& file, int32_t version, const animTRANSITION_SET& table);

// The loader's cache: its path read into the loader's table, the table
// sizes checked against the loader's layers. False when missing or a miss.
bool animTranCacheRead(animTRAN_LOADER& loader, int32_t version);
// Writes the loader's table whole (a temporary, then a rename), making the
// folder when it is missing; false when it could not.
bool animTranCacheWrite(const animTRAN_LOADER& loader, int32_t version);

// The table sizes the loader's layers give: n + 1 per layer, or one table
// of every sequence + 1 without layers.
dsVECTOR<int32_t> animTranExpectedSizes(const animTRAN_LOADER& loader);
