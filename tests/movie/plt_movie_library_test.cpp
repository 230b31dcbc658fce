#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie/plt_movie.h"
#include "platform/movie/plt_movie_library.h"
#include "tests/movie/movie_maker.h"

namespace {

// A soname no system has.
constexpr const char* kMissingSoname = "libtvx_no_such_library.so.0";

bool AnyFunctionSet(const pltMOVIE_LIBRARY& library)
{
    bool any = false;
#define TVX_TEST_ANY_SET(lib, name) any = any || library.name != nullptr;
    PLT_MOVIE_FUNCTIONS(TVX_TEST_ANY_SET)
#undef TVX_TEST_ANY_SET
    return any;
}

bool AllFunctionsSet(const pltMOVIE_LIBRARY& library)
{
    bool all = true;
#define TVX_TEST_ALL_SET(lib, name) all = all && library.name != nullptr;
    PLT_MOVIE_FUNCTIONS(TVX_TEST_ALL_SET)
#undef TVX_TEST_ALL_SET
    return all;
}

// Run in a process of its own (the load happens once a process): with the
// avformat library missing, movies opened from several threads at once, each
// twice, all fail, and the failure is reported in one line. Exits 0 when so,
// after repeating what it wrote to stderr.
[[noreturn]] void OpenEverywhereWithoutTheLibraries()
{
    static const pltMOVIE_SONAMES sonames = {pltMOVIE_BUILD_SONAMES[pltMOVIE_LIB_AVUTIL],
                                             pltMOVIE_BUILD_SONAMES[pltMOVIE_LIB_SWSCALE],
                                             pltMOVIE_BUILD_SONAMES[pltMOVIE_LIB_AVCODEC], kMissingSoname};
    pltSetMovieSonamesForTest(sonames);
    const std::string base = "/tmp/tvx_movie_library_" + std::to_string(getpid());
    const std::string movie = base + ".avi";
    const std::string log = base + ".log";
    if (!tvxtest::MakeTestMovie(movie, 64, 48, 2))
        std::_Exit(2);

    // stderr into a file while the movies are opened.
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    std::vector<std::thread> threads;
    std::vector<int> opened(4, 0);
    for (size_t t = 0; t < opened.size(); ++t)
        threads.emplace_back([&opened, &movie, t]() {
            for (int i = 0; i < 2; ++i)
                opened[t] += std::unique_ptr<pltMOVIE>(pltMOVIE::Open(movie.c_str())) != nullptr;
        });
    for (std::thread& thread : threads)
        thread.join();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        std::fprintf(stderr, "%s\n", line.c_str());
        lines.push_back(line);
    }
    std::remove(movie.c_str());
    std::remove(log.c_str());
    int total = 0;
    for (int n : opened)
        total += n;
    std::_Exit(total == 0 && lines.size() == 1 ? 0 : 1);
}

}   // namespace

TEST(MovieLibraryTest, ALoadSucceedsWholeOrFailsNamingWhatIsMissing)
{
    const char* const* build = pltMOVIE_BUILD_SONAMES;
    struct CASE {
        const char* what;
        pltMOVIE_SONAMES sonames;
        const char* error;   // empty: the load succeeds
    };
    const CASE cases[] = {
        {"the build's own", {build[0], build[1], build[2], build[3]}, ""},
        {"avformat missing", {build[0], build[1], build[2], kMissingSoname}, "cannot load libtvx_no_such_library.so.0"},
        {"avutil missing", {kMissingSoname, build[1], build[2], build[3]}, "cannot load libtvx_no_such_library.so.0"},
        // A library that opens but is not the one asked for: its functions
        // are missing, so none of the table is used.
        {"avutil in swscale's place", {build[0], build[0], build[2], build[3]}, " lacks sws_getCachedContext"},
        {"avutil in avformat's place", {build[0], build[1], build[2], build[0]}, " lacks avformat_alloc_context"},
    };
    for (const CASE& c : cases) {
        pltMOVIE_LIBRARY library;
        std::string error;
        const bool loaded = pltLoadMovieLibrary(c.sonames, library, error);
        if (!*c.error) {
            EXPECT_TRUE(loaded) << c.what << ": " << error;
            EXPECT_TRUE(AllFunctionsSet(library)) << c.what;
        } else {
            EXPECT_FALSE(loaded) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            EXPECT_FALSE(AnyFunctionSet(library)) << c.what;
        }
    }
}

TEST(MovieLibraryTest, WithoutTheLibrariesEveryOpenFailsAndOneLineSaysWhy)
{
    // A fresh process: this one may have loaded the libraries already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenEverywhereWithoutTheLibraries(), testing::ExitedWithCode(0),
                "movie: cannot load libtvx_no_such_library\\.so\\.0.*; movies do not play");
}
