// The user interface's text-input flag: set while a text field of the user
// interface takes typed characters, so that the window procedure forwards
// them (event "onWMKey").
//
// A movie frame sets and clears it ("EnableWMKeyHandling", ui_gfx_frame.h).
//
// Main thread only.
#pragma once

bool uiIsTextInputActive();
void uiSetTextInputActive(bool active);
