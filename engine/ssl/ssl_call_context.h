// The script call-context byte: one program-wide byte that code around a
// script call sets to say in what context the call runs (1: a dispatch of
// named multiplayer events, which nested calls inherit). Code that changes
// it saves it first and puts it back after its work.
//
// Main thread only (asserted).
#pragma once

#include <cstdint>

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("sslCallContextByte", "the call-context byte: kept and restored by the code that sets it; the evaluator "
                                   "does not yet run calls through classes with flag 0x20 at 1");
uint8_t sslGetCallContextByte();
void sslSetCallContextByte(uint8_t value);
