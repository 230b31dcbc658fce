// The effects subsystem's start-up call: the end-effect types.
//
// Main thread only.
#pragma once

// Reads "bones_ee_types.ps" into the bone registry (ee_bone_registry.h);
// true, also without the record.
bool gsInitEndEffectTypes();
