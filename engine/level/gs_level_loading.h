// The level system's level-loading flag: set while a level loads. The
// loading keep-alive runs the per-frame callbacks and the sound update only
// while it is set.
//
// The least the shell needs: the flag. The level loader sets and clears it
// when it is built.
//
// Main thread only.
#pragma once

bool gsIsLevelLoading();
void gsSetLevelLoading(bool loading);
