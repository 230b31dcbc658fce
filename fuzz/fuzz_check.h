// Fuzz support: a broken promise of the code under test ends the run, so the
// fuzzer keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace tvxfuzz {

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}   // namespace tvxfuzz
