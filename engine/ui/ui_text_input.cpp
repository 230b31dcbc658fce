#include "engine/ui/ui_text_input.h"

#include "engine/os/os_stand_in.h"

namespace {
bool gTextInputActive = false;
}   // namespace

TVX_STAND_IN("uiIsTextInputActive", "the user interface's text input: the flag; nothing sets it");
bool uiIsTextInputActive() { return gTextInputActive; }
void uiSetTextInputActive(bool active) { gTextInputActive = active; }
