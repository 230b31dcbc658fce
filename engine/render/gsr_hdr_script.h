// The script function of the high-dynamic-range module: "HDRSetPreset(name :
// string)" on the run time's global object, which records a selection of
// the level's preset of that name for the next frame (gsrHDR::
// RequestPresetByName: a name matching no preset changes nothing).
//
// Registered by the renderer's start-up, after the global functions. Main
// thread, like every script call.
#pragma once

class sslSystem;

// Adds the function to the global class of `system` (true when the class
// has a member of that name already, as after an earlier renderer start);
// false without a global object or when the signature is refused.
bool gsrRegisterHdrScriptFunctions(sslSystem& system);
