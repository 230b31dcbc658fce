#include "engine/ui/ui_text_input.h"

namespace {
bool gActive = false;
}   // namespace

bool uiIsTextInputActive() { return gActive; }
void uiSetTextInputActive(bool active) { gActive = active; }
