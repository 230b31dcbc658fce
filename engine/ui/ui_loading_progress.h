// The loading screen's progress value.
//
// uiSetLoadingProgress hands the loading screen a progress value between 0
// and 1: the UI manager's SetLoadingProgress, which passes a value greater
// than the last one it took to the shown loading-screen frame
// ("OnLoadingProgressChanged" {"progress"}), so -1 ("no new value") never
// changes what is shown. Nothing without a manager.
//
// Main thread only.
#pragma once

void uiSetLoadingProgress(float progress);
// The last value taken since the loading screen was shown; 0 before any.
float uiGetLoadingProgress();
