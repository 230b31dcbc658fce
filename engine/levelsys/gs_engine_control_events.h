// The events the engine control fires: each id is looked up once (on the
// first firing) and kept.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"

// Fires the named event with the parameters (null: none); nothing without
// an event manager. `cache` keeps the id (-1 before the first lookup).
void gsEngineControlFire(int32_t& cache, const char* name, const dsPARAM_LIST_VIEW* params = nullptr);
