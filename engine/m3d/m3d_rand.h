// The engine random generator: a linear congruential generator with a 32-bit
// state. The process-wide instance starts at state 0 and is never seeded;
// the data system's hash tables draw their parameters from it.
#pragma once

#include <cstdint>

struct m3dRAND {
    uint32_t state = 0;

    // One step: state = state * 214013 + 2531011 (mod 2^32); returns bits 16..30 (0..32767).
    int NextInt()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }
};

// The process-wide instance. It has no lock: its users draw under their own locks.
m3dRAND& m3dGlobalRand();
