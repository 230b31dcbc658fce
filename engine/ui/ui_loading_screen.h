// Whether the loading screen is shown.
//
// The frame reads it to decide how a frame renders: while the loading
// screen is shown no scene renders and the frame neither ends the scene nor
// presents on its own.
//
// The least the frame needs: the flag. The UI layer's loading screen sets
// and clears it when it is built.
#pragma once

bool uiIsLoadingScreenActive();
void uiSetLoadingScreenActive(bool active);
