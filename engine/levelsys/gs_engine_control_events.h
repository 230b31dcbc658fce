// The events the engine control fires: each id is looked up on the first
// firing and kept for as long as the event manager that gave it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"

// Fires the event with the parameters (null: none); nothing without an
// event manager.
void gsEngineControlFire(const dsEVENT_INDEX& event, const dsPARAM_LIST_VIEW* params = nullptr);
