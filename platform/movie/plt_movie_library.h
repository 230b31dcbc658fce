// FFmpeg's libraries as the movie decoder reaches them: opened with dlopen
// when the first movie is opened, not linked. Linked, libavformat and
// libavcodec bring about 130 libraries of their own into every process
// (codecs, image and network libraries, some with costly static
// initialisers) and cost each start tens of milliseconds, though most runs
// play no movie.
//
// The libraries are opened by their sonames, whose major versions are those
// of the FFmpeg headers the build compiles against: the functions' types
// below come from the same headers, so header and library always agree.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// The libraries, in the order they are opened (each after those it needs).
enum pltMOVIE_LIB {
    pltMOVIE_LIB_AVUTIL,
    pltMOVIE_LIB_SWSCALE,
    pltMOVIE_LIB_AVCODEC,
    pltMOVIE_LIB_AVFORMAT,
    pltMOVIE_LIB_COUNT
};

// Every FFmpeg function the decoder calls, with the library it lives in.
#define PLT_MOVIE_FUNCTIONS(X)                                                                                         \
    X(pltMOVIE_LIB_AVUTIL, av_log_set_level)                                                                           \
    X(pltMOVIE_LIB_AVUTIL, av_frame_alloc)                                                                             \
    X(pltMOVIE_LIB_AVUTIL, av_frame_free)                                                                              \
    X(pltMOVIE_LIB_AVUTIL, av_frame_get_buffer)                                                                        \
    X(pltMOVIE_LIB_AVUTIL, av_malloc)                                                                                  \
    X(pltMOVIE_LIB_AVUTIL, av_freep)                                                                                   \
    X(pltMOVIE_LIB_SWSCALE, sws_getCachedContext)                                                                      \
    X(pltMOVIE_LIB_SWSCALE, sws_scale)                                                                                 \
    X(pltMOVIE_LIB_SWSCALE, sws_freeContext)                                                                           \
    X(pltMOVIE_LIB_AVCODEC, avcodec_alloc_context3)                                                                    \
    X(pltMOVIE_LIB_AVCODEC, avcodec_free_context)                                                                      \
    X(pltMOVIE_LIB_AVCODEC, avcodec_parameters_to_context)                                                             \
    X(pltMOVIE_LIB_AVCODEC, avcodec_open2)                                                                             \
    X(pltMOVIE_LIB_AVCODEC, avcodec_send_packet)                                                                       \
    X(pltMOVIE_LIB_AVCODEC, avcodec_receive_frame)                                                                     \
    X(pltMOVIE_LIB_AVCODEC, avcodec_flush_buffers)                                                                     \
    X(pltMOVIE_LIB_AVCODEC, av_packet_alloc)                                                                           \
    X(pltMOVIE_LIB_AVCODEC, av_packet_free)                                                                            \
    X(pltMOVIE_LIB_AVCODEC, av_packet_unref)                                                                           \
    X(pltMOVIE_LIB_AVFORMAT, avformat_alloc_context)                                                                   \
    X(pltMOVIE_LIB_AVFORMAT, avformat_open_input)                                                                      \
    X(pltMOVIE_LIB_AVFORMAT, avformat_find_stream_info)                                                                \
    X(pltMOVIE_LIB_AVFORMAT, avformat_close_input)                                                                     \
    X(pltMOVIE_LIB_AVFORMAT, av_find_best_stream)                                                                      \
    X(pltMOVIE_LIB_AVFORMAT, av_read_frame)                                                                            \
    X(pltMOVIE_LIB_AVFORMAT, av_seek_frame)                                                                            \
    X(pltMOVIE_LIB_AVFORMAT, avformat_seek_file)                                                                       \
    X(pltMOVIE_LIB_AVFORMAT, avio_alloc_context)                                                                       \
    X(pltMOVIE_LIB_AVFORMAT, avio_context_free)

// The functions, each a pointer of the type its header declares, named as
// FFmpeg names it. All are set once a load succeeded.
struct pltMOVIE_LIBRARY {
#define PLT_MOVIE_FUNCTION_POINTER(lib, name) decltype(&::name) name = nullptr;
    PLT_MOVIE_FUNCTIONS(PLT_MOVIE_FUNCTION_POINTER)
#undef PLT_MOVIE_FUNCTION_POINTER
};

// The sonames a library is opened by, indexed by pltMOVIE_LIB.
using pltMOVIE_SONAMES = const char* [pltMOVIE_LIB_COUNT];

// The sonames of the libraries matching this build's FFmpeg headers
// ("libavformat.so.59" and so on).
extern const pltMOVIE_SONAMES pltMOVIE_BUILD_SONAMES;

// Opens the libraries named by sonames and resolves every function into
// out. False when a library cannot be opened or lacks one of the functions
// (a load succeeds whole or not at all); error then names the library, and
// the function where one is missing. Libraries opened before a failure stay
// loaded: unloading libraries whose initialisers ran is not safe mid-run.
bool pltLoadMovieLibrary(const pltMOVIE_SONAMES& sonames, pltMOVIE_LIBRARY& out, std::string& error);

// The process's libraries, loaded by the first call (from any thread; the
// others wait for it) from the sonames of pltMOVIE_BUILD_SONAMES; null,
// from then on, when that load failed, which one line on stderr reports.
const pltMOVIE_LIBRARY* pltGetMovieLibrary();

// Tests only: the sonames the first pltGetMovieLibrary call loads from
// (a library that is missing or lacks a function). No effect after that
// call; the names must outlive it.
void pltSetMovieSonamesForTest(const pltMOVIE_SONAMES& sonames);
