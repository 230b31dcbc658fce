// The engine's text-drawing interface: free text drawn on screen outside
// any movie, in immediate mode. A caller sets the font, style and colour
// (shared by everything drawn), then draws each text it wants on screen
// every frame, in viewport pixels, before the UI's render pass begins and
// ends the frame, which shows what was drawn since the last frame. The UI
// layer publishes its implementation at start-up and withdraws it at
// shut-down; what draws text asks for it here.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class UI_DRAW_TEXT {
public:
    virtual ~UI_DRAW_TEXT() = default;
    // A black drop shadow under every text drawn from now on.
    virtual void SetShadow(bool on) = 0;
    virtual void SetFont(const char* name, float size) = 0;
    // style: 0 normal, 1 bold, 2 italic, 3 bold italic; alignment: 0 left,
    // 1 right, 2 centre, 3 justified. Other values give 0. One line, no
    // wrapping.
    virtual void SetStyle(int style, int alignment) = 0;
    virtual void SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) = 0;
    // Draws text in the rectangle this frame; an empty text does nothing.
    virtual void Draw(const dsWSTRING& text, float left, float top, float width, float height) = 0;
    // The width and height of text on one line (0 x 0 for an empty text or
    // a missing font).
    virtual void Measure(const dsWSTRING& text, float& width, float& height) = 0;
    // The render pass's pair: shows what was drawn, then forgets the texts
    // not drawn since the frame before.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Forgets every text.
    virtual void Clear() = 0;
};

// Publishes the interface (not owned); null withdraws it.
void uiSetDrawTextInterface(UI_DRAW_TEXT* drawText);
// The published interface; null when none is.
UI_DRAW_TEXT* uiGetDrawTextInterface();
