// The shader caches' start-up and shut-down.
//
// vidLoadShaderCaches builds the shader cache (vid_sdrCACHE, vid_sdr_cache.h)
// when none exists: its source directory from "pathSHDR_2" of section
// "Level" and the root of its prebuilt archives ("ROOT\prebuild") from
// "pathSHDR_2_cache" (defaults written back when missing; relative paths
// resolve from the working directory, which is the executable's folder),
// the compiler from the running driver. The local archives the game writes
// go to the user's cache folder (vidShaderLocalFolder), never beside the
// data.
// It then gives the cache the running device's shader platform, which
// rebuilds the archives, or rebuilds them on the platform the cache has.
//
// Main thread only.
#pragma once

#include <string>

// The configuration keys and their defaults.
inline constexpr const char* vidSHADER_SOURCE_KEY = "pathSHDR_2";
inline constexpr const char* vidSHADER_CACHE_KEY = "pathSHDR_2_cache";
inline constexpr const char* vidSHADER_SOURCE_DEFAULT = "..\\..\\COMMON\\SHADERS_2";
inline constexpr const char* vidSHADER_CACHE_DEFAULT = "..\\prebuild\\SHADERS_2_cache";

// The folder of the local archives for shader sources in `sourceDirectory`:
// "shaders/KEY/" in the user's cache folder (osGetCacheFolder), KEY the
// FNV-1a hash in hex of the sources' path from the root (forward slashes),
// so that every set of sources has its own; "" (no local archives) when
// there is no cache folder.
std::string vidShaderLocalFolder(const char* sourceDirectory);
// Builds the shader cache when none exists and loads its archives; true.
bool vidLoadShaderCaches();
// Deletes the shader cache (unsaved local entries are lost).
void vidReleaseShaderCaches();
