// The fuzzer's entry points, declared for the seed replay build
// (fuzz/CMakeLists.txt includes this before each target's source, with the
// names renamed there): every target defines the first, and may define
// the second to set up what all its inputs share.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
