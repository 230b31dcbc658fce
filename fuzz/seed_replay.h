// Seed replay: the fuzz targets of fuzz/targets.txt linked into one program
// of the sanitizer build (fuzz/CMakeLists.txt), without the fuzzer. Each
// target's entry points are renamed where it is compiled, so that one
// program holds them all; the table of them is generated from the list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvxfuzz {

struct SEED_TARGET {
    const char* name;
    // The target's LLVMFuzzerTestOneInput: 0, or -1 for an input it refuses.
    int (*testOneInput)(const uint8_t* data, size_t size);
    // Its LLVMFuzzerInitialize, or null where it defines none.
    int (*initialize)(int* argc, char*** argv);
};

// Every target of fuzz/targets.txt, in its order (the generated source).
extern const SEED_TARGET kSeedTargets[];
extern const size_t kSeedTargetCount;

}   // namespace tvxfuzz
