/*
 * Keeps one global pointer, null until set, without owning the object.
 */
#include "engine/props/ui_draw_text.h"

namespace {
UI_DRAW_TEXT* gDrawText = nullptr;
}   // namespace

void uiSetDrawTextInterface(UI_DRAW_TEXT* drawText) { gDrawText = drawText; }

UI_DRAW_TEXT* uiGetDrawTextInterface() { return gDrawText; }
