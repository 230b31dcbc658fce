/*
 * Holds one flag, false at first; it does not count, so one clear undoes several sets.
 */
#include "engine/ui/ui_text_input.h"

namespace {
bool gTextInputActive = false;
}   // namespace

bool uiIsTextInputActive() { return gTextInputActive; }
void uiSetTextInputActive(bool active) { gTextInputActive = active; }
