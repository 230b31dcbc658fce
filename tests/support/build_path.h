// Test support: paths in the build, for tests that read what the build
// makes (the program's data folders).
#pragma once

#include <filesystem>

namespace tvxtest {

// The build's folder, from the source tests/CMakeLists.txt generates beside
// SourceDir (source_path.h).
const char* BuildDir();

// RELATIVE names a path from the build's root ("apps/PREBUILD/SWF").
inline std::filesystem::path BuildPath(const char* relative) { return std::filesystem::path(BuildDir()) / relative; }

}   // namespace tvxtest
