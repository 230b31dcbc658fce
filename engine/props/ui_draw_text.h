// The engine's text-drawing interface: free text drawn on screen outside
// any movie. The UI layer publishes its implementation at start-up and
// withdraws it at shut-down; what draws text asks for it here.
//
// Main thread only.
#pragma once

class UI_DRAW_TEXT;

// Publishes the interface (not owned); null withdraws it.
void uiSetDrawTextInterface(UI_DRAW_TEXT* drawText);
// The published interface; null when none is.
UI_DRAW_TEXT* uiGetDrawTextInterface();
