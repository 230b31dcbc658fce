// The global script functions: what every script can call without an
// object.
//
// sslRegisterGlobalFunctions binds a fixed table of static natives to the
// class of the run time's global object "__global", where every script's
// identifier lookup ends: logging and assertion hooks (they do nothing in
// this configuration), value tests, object lookup, random numbers, small
// math, engine events and named variables, the game's message modes,
// players, function pointers, and conversions from parameter-script data to
// script containers. Each signature text is registered exactly as scripts
// know it, and read at the function's first use. The engine start-up calls
// it once, after the script start-up has given the value types their script
// names ("params", "vector", "refFUNC_PTR").
//
// Message modes: six named bits of the frame's mode words. Scripts read the
// current word and write the pending one, which the frame applies at its
// end; so a mode set by a script shows from the next frame on.
//
// Random numbers: two generators of the run time (sslGetIntRandom,
// sslGetFloatRandom), seeded from the clock at start-up. The environment
// setting TVX_SCRIPT_SEED (a number) fixes both seeds when the functions are
// registered, so that runs can be repeated.
//
// Main thread only, like every script call.
#pragma once

#include <cstdint>

class sslSystem;

// A message mode: its script name (lower case) and its bit in the mode words.
struct sslMSG_MODE {
    const char* name;
    uint32_t bit;
};

inline constexpr int sslMSG_MODE_COUNT = 6;
// "pause", "freeze", "menu", "cinematic", "fmv", "death", in this order.
extern const sslMSG_MODE sslMsgModes[sslMSG_MODE_COUNT];

// The bit of a mode name, compared after lower-casing it; 0 for an unknown
// name or null.
uint32_t sslFindMsgMode(const char* name);

// The environment setting that fixes the seed of the script generators.
inline constexpr char sslRANDOM_SEED_ENV[] = "TVX_SCRIPT_SEED";

// Registers the global functions on the global class of `system` (which
// must have been initialised) and lets the global object accept delayed
// calls. False as soon as one registration fails (the ones before stay);
// the last entry's status is not checked. When TVX_SCRIPT_SEED holds a
// number, both generators are seeded with it first.
bool sslRegisterGlobalFunctions(sslSystem& system);
// The same on the process-wide run time (sslGetSystem).
bool sslRegisterGlobalFunctions();
