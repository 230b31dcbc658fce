#include "platform/movie/plt_movie_library.h"

#include <dlfcn.h>

#include <cstdio>

#define PLT_MOVIE_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

const pltMOVIE_SONAMES pltMOVIE_BUILD_SONAMES = {
    PLT_MOVIE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    PLT_MOVIE_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    PLT_MOVIE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    PLT_MOVIE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

namespace {

const pltMOVIE_SONAMES* gSonames = &pltMOVIE_BUILD_SONAMES;

// The first call's load, kept for the process.
const pltMOVIE_LIBRARY* LoadOnce()
{
    static pltMOVIE_LIBRARY library;
    std::string error;
    if (!pltLoadMovieLibrary(*gSonames, library, error)) {
        std::fprintf(stderr, "movie: %s; movies do not play\n", error.c_str());
        return nullptr;
    }
    // FFmpeg's own messages would go to stderr; a file that fails to open
    // is reported by the caller.
    library.av_log_set_level(AV_LOG_QUIET);
    return &library;
}

}   // namespace

bool pltLoadMovieLibrary(const pltMOVIE_SONAMES& sonames, pltMOVIE_LIBRARY& out, std::string& error)
{
    void* handles[pltMOVIE_LIB_COUNT] = {};
    for (int i = 0; i < pltMOVIE_LIB_COUNT; ++i) {
        handles[i] = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* reason = dlerror();
            error = std::string("cannot load ") + sonames[i] + (reason ? std::string(" (") + reason + ")" : "");
            return false;
        }
    }
    pltMOVIE_LIBRARY loaded;
    // Each function from its own library's handle; any missing fails the
    // load and leaves out untouched.
#define PLT_MOVIE_RESOLVE(lib, name)                                                                                   \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handles[lib], #name));                                 \
    if (!loaded.name) {                                                                                                \
        error = std::string(sonames[lib]) + " lacks " #name;                                                           \
        return false;                                                                                                  \
    }
    PLT_MOVIE_FUNCTIONS(PLT_MOVIE_RESOLVE)
#undef PLT_MOVIE_RESOLVE
    out = loaded;
    return true;
}

const pltMOVIE_LIBRARY* pltGetMovieLibrary()
{
    // A function-local static: initialised once, the other callers waiting.
    static const pltMOVIE_LIBRARY* const library = LoadOnce();
    return library;
}

void pltSetMovieSonamesForTest(const pltMOVIE_SONAMES& sonames) { gSonames = &sonames; }
