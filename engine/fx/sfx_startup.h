// The effects subsystem's start-up call: the end-effect types.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Reads "bones_ee_types.ps".
bool gsInitEndEffectTypes();
