// The level system's level-loading flag: set while a level loads. The
// loading keep-alive runs the per-frame callbacks and the sound update only
// while it is set.
//
// The level loader (engine/levelsys/gs_level_loader.cpp) sets it at the
// start of a load and clears it before the level's jobs run and on every
// failure.
//
// Main thread only.
#pragma once

bool gsIsLevelLoading();
void gsSetLevelLoading(bool loading);
