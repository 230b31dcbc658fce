// Keyboard input for the window layer: SDL's keys as virtual-key codes,
// typed UTF-8 text as code points, and the key-down state that
// pltIsKeyDown reads. Used by plt_window.cpp; tests read it directly.
#pragma once

#include <SDL.h>

#include <cstdint>

// The virtual-key code of an SDL key; 0 for keys the layer does not report.
// Letters follow the layout (the keycode), other keys their position (the
// scancode); an event that carries only a keycode is mapped from it.
uint32_t pltVirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode);

// Decodes the code point at text (before end) and advances text past it. A
// malformed sequence yields U+FFFD and advances past its longest valid start
// (at least one byte), so decoding always moves on. Needs text < end.
uint32_t pltNextCodePoint(const char*& text, const char* end);

// Records a translated key event: the key's new state and the Shift, Ctrl
// and Alt state carried by the event (SDL's KMOD_* bits).
void pltNoteKeyEvent(uint32_t virtualKey, bool down, uint16_t modifiers);
// Marks every key up (the window lost the focus and sees no more releases).
void pltClearKeyState();
