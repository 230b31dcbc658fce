// The OpenGL driver's disk cache of compiled shaders, kept in the game's
// cache folder.
//
// The software driver maps its cache files into memory: on a full disk a
// write through the map ends the process with SIGBUS. So before the first
// context the game looks at the free space of its cache folder, points the
// driver's cache there when it has room, and turns the cache off, saying
// so in one line, when it has not (or there is no cache folder). A cache
// the user set up (MESA_SHADER_CACHE_DIR or MESA_SHADER_CACHE_DISABLE in
// the environment) is left as it is.
//
// Main thread, before any other thread runs: it changes the environment.
#pragma once

#include <cstdint>

// The least free space the driver's cache is given.
inline constexpr int64_t vidDRIVER_CACHE_MIN_FREE = int64_t(64) << 20;

// Prepares the driver's cache in the game's cache folder (osGetCacheFolder).
void vidPrepareDriverCache();
// The same for `folder` (null: no cache folder) with `freeBytes` free there
// (-1: unknown, taken as too little).
void vidPrepareDriverCacheIn(const char* folder, int64_t freeBytes);
