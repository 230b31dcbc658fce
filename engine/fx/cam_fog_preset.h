// The camera effects' script function "FogSkySetPreset(name : string,
// camIdx : int = -1)": selects the level's sky-fog preset of that name for
// one camera (0 or 1) or, with -1, for both (the fog system,
// engine/env/fog_system.h; the sky goes with camera 0's). A name no
// preset has changes nothing.
//
// Main thread.
#pragma once

// Adds the function to the scripts' global object once; true when it is
// there (false without the script system).
bool camBindFogFunctions();
