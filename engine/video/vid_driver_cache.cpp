/*
 * Decides through two environment variables whether Mesa keeps its shader cache on disk: the entry
 * point finds the folder and its free bytes, and vidPrepareDriverCacheIn turns them into one
 * setenv call, or none when either variable already exists.
 */
#include "engine/video/vid_driver_cache.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <string>

#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"

namespace {

constexpr char kCacheDir[] = "MESA_SHADER_CACHE_DIR";
constexpr char kCacheOff[] = "MESA_SHADER_CACHE_DISABLE";

int64_t FreeBytes(const char* folder)
{
    struct statvfs info {};
    if (statvfs(folder, &info) != 0)
        return -1;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize; both are
    // widened before the product, which would otherwise overflow where those fields are 32 bits
    // wide.
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

}   // namespace

void vidPrepareDriverCacheIn(const char* folder, int64_t freeBytes)
{
    // Presence alone counts, so a variable set to an empty value also stops the function here.
    if (std::getenv(kCacheDir) || std::getenv(kCacheOff))
        return;
    if (!folder || !*folder || freeBytes < vidDRIVER_CACHE_MIN_FREE) {
        setenv(kCacheOff, "true", 1);
        if (!folder || !*folder)
            osErrorOutput("there is no cache folder: the OpenGL driver's shader cache is off\n");
        else
            osErrorOutput("the cache folder %s has %lld MB free, less than %lld: the OpenGL driver's shader cache is "
                          "off\n",
                          folder, static_cast<long long>(freeBytes < 0 ? 0 : freeBytes >> 20),
                          static_cast<long long>(vidDRIVER_CACHE_MIN_FREE >> 20));
        return;
    }
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += "gl_shaders";
    setenv(kCacheDir, path.c_str(), 1);
}

void vidPrepareDriverCache()
{
    char folder[osMAX_PATH];
    if (!osGetCacheFolder(folder, sizeof folder)) {
        vidPrepareDriverCacheIn(nullptr, -1);
        return;
    }
    vidPrepareDriverCacheIn(folder, FreeBytes(folder));
}
