// The UI's controller glyphs: the controller kinds the UI names glyphs for,
// entered into the input layer's map (engine/input/inp_glyphs.h).
//
// Main thread only.
#pragma once

// Enters "gamepad_xenon" with the xenon pad's table, "gamepad_ps3" with
// the ps3 pad's, "gamepad_keyboard" and "gamepad_mouse" with the
// keyboard-and-mouse table, and makes the keyboard-and-mouse table
// current. UI_Init calls it; again, it enters the same.
void uiRegisterGlyphTables();
