// The input layer's key codes (the PC keyboard's scan codes, plt_input.h)
// from SDL's scancodes and back. Used by the SDL input backend; tests read
// it directly.
#pragma once

#include <SDL.h>

// The key code of an SDL scancode; 0 for a scancode without one.
int pltKeyCodeFromScancode(SDL_Scancode scancode);
// The SDL scancode of a key code; SDL_SCANCODE_UNKNOWN for a code without
// one, and for codes outside 0-255.
SDL_Scancode pltScancodeFromKeyCode(int code);
