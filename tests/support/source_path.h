// Test support: paths in the checkout, for tests that read files kept
// beside their sources (fixtures, the demo data).
#pragma once

#include <filesystem>

namespace tvxtest {

// The checkout's folder, from a source tests/CMakeLists.txt generates. Not
// __FILE__: the build writes source paths relative to the checkout (so that
// clones in other folders share the compiler cache), and __FILE__ does not
// say where the checkout is.
const char* SourceDir();

// RELATIVE names a path from the checkout's root ("tests/app/fixtures").
inline std::filesystem::path SourcePath(const char* relative) { return std::filesystem::path(SourceDir()) / relative; }

}   // namespace tvxtest
