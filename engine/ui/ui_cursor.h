// The UI manager's cursor distance: how far ahead of the view the player's
// crosshair rests (the player cursor stores it every frame; the reticle
// and the depth-of-field read it). 0 until first set.
//
// The least the player cursor needs: the value only.
//
// Main thread only.
#pragma once

void uiSetCursorDistance(float distance);
float uiGetCursorDistance();
