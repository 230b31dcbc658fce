// The user interface's text-input flag: set while a text field of the user
// interface takes typed characters, so that the window procedure forwards
// them (event "onWMKey").
//
// The least the shell needs: the flag. The UI layer sets and clears it from
// its text fields when it is built.
//
// Main thread only.
#pragma once

bool uiIsTextInputActive();
void uiSetTextInputActive(bool active);
