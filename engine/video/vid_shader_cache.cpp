/*
 * Builds the global shader cache on first load, points it at the running driver's shader platform
 * and gets its archives rebuilt, then later tears it down. Paths come from the configuration
 * through ReadLevelPath, and the source path also decides the local archive folder. Loading again
 * keeps the existing cache and only repeats the platform and rebuild steps.
 */
#include "engine/video/vid_shader_cache.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/ds/ds_string.h"
#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// The key's text from section "Level"; the default is written back when the
// key is missing.
std::string ReadLevelPath(const char* key, const char* fallback)
{
    apCONFIG* config = apConfigGetGlobal();
    dsSTRING value;
    // An empty value counts as missing, so it too is overwritten with the default below.
    if (config && config->GetString("Level", key, value) && value.Length() > 0)
        return value.CStr();
    if (config)
        apConfigSetString("Level", key, fallback);
    return fallback;
}

}   // namespace

std::string vidShaderLocalFolder(const char* sourceDirectory)
{
    char folder[osMAX_PATH];
    return osGetKeyedCacheFolder("shaders", sourceDirectory, folder, sizeof folder) ? std::string(folder)
                                                                                    : std::string();
}

bool vidLoadShaderCaches()
{
    vid_sdrCACHE* cache = vidGetShaderCache();
    vidDRIVER* driver = vidGetDriver();
    if (!cache) {
        const std::string sources = ReadLevelPath(vidSHADER_SOURCE_KEY, vidSHADER_SOURCE_DEFAULT);
        const std::string root = ReadLevelPath(vidSHADER_CACHE_KEY, vidSHADER_CACHE_DEFAULT);
        cache = new vid_sdrCACHE;
        // The c_str() pointers belong to strings that may end with this statement or block. With
        // the default root the prebuilt path is "..\prebuild\SHADERS_2_cache\prebuild".
        cache->Init(vidShaderLocalFolder(sources.c_str()).c_str(), sources.c_str(), (root + "\\prebuild").c_str(),
                    driver ? driver->CreateShaderCompiler() : nullptr);
        vidSetShaderCache(cache);
    }
    // The platform switch rebuilds the archives when the platform changes;
    // otherwise they are rebuilt here.
    const int32_t rebuilds = cache->GetRebuildCount();
    if (driver) {
        dsSTRING name;
        dsSTRING vertexProfile;
        dsSTRING pixelProfile;
        GetShaderPlatform(name, vertexProfile, pixelProfile, driver->GetPlatformCaps());
        cache->SetPlatform(name.CStr(), vertexProfile.CStr(), pixelProfile.CStr(), cache->GetOptionBits());
    }
    // An unchanged count means that SetPlatform rebuilt nothing or that there was no driver to
    // call it for.
    if (cache->GetRebuildCount() == rebuilds)
        cache->RebuildArchives();
    return true;
}

void vidReleaseShaderCaches()
{
    vid_sdrCACHE* cache = vidGetShaderCache();
    // Unset before the delete, so that vidGetShaderCache never hands out a cache being destroyed.
    vidSetShaderCache(nullptr);
    delete cache;
}
