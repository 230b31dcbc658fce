// The loading screen's progress value.
//
// uiSetLoadingProgress hands the loading screen a progress value between 0
// and 1. While the loading screen is shown (uiIsLoadingScreenActive) it
// takes a value only when it is greater than the last value it took, so -1
// ("no new value") never changes what is shown.
//
// The least the shell needs: the value taken is kept. The user-interface
// layer's loading screen will pass it on to its movie
// ("OnLoadingProgressChanged") when it is built.
//
// Main thread only.
#pragma once

void uiSetLoadingProgress(float progress);
// The last value taken; 0 before any.
float uiGetLoadingProgress();
// Forgets the value taken (a new loading screen starts from 0).
void uiResetLoadingProgress();
