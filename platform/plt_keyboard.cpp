/*
 * Translates SDL keys to virtual-key codes, splits UTF-8 text into code points and tells whether a
 * key is held. Translation takes the keycode for the letters a to z and otherwise one of two
 * lookups, by scancode or by character, with 0 for no mapping. Recording, setting and clearing
 * keys all write one 256-entry table. pltIsKeyDown reads that table first and then SDL's live
 * keyboard, passing pressed scancodes through the same translation as events. The table has no
 * lock, so the functions that use it must not run on two threads at once.
 */
#include "platform/plt_keyboard.h"

#include "platform/plt_window.h"

namespace {

// Keys down as far as the translated events and pltSetKeyState tell.
bool gKeyDown[256];

// The range tests rely on SDL numbering each of these groups consecutively and on the virtual
// codes running in the same order.
uint32_t FromScancode(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + uint32_t(scancode - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9 and then 0, so 0 is left to the switch. SDL_SCANCODE_4 is
    // three past SDL_SCANCODE_1 and gives '4'.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + uint32_t(scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return pltVK_F1 + uint32_t(scancode - SDL_SCANCODE_F1);
    // SDL's numbers for F13 to F24 do not follow on from F12, hence a second range; F13 gives
    // pltVK_F1 + 12 and F24 gives pltVK_F1 + 23.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return pltVK_F1 + 12 + uint32_t(scancode - SDL_SCANCODE_F13);
    // The keypad also has its 0 after the 9. SDL_SCANCODE_KP_5 gives pltVK_NUMPAD0 + 1 + 4.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return pltVK_NUMPAD0 + 1 + uint32_t(scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return pltVK_RETURN;
    case SDL_SCANCODE_ESCAPE: return pltVK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return pltVK_BACK;
    case SDL_SCANCODE_TAB: return pltVK_TAB;
    case SDL_SCANCODE_SPACE: return pltVK_SPACE;
    case SDL_SCANCODE_MINUS: return pltVK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return pltVK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return pltVK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return pltVK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return pltVK_OEM_5;
    // Shares its code with the backslash key, so callers cannot tell the two positions apart.
    case SDL_SCANCODE_NONUSHASH: return pltVK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return pltVK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return pltVK_OEM_7;
    case SDL_SCANCODE_GRAVE: return pltVK_OEM_3;
    case SDL_SCANCODE_COMMA: return pltVK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return pltVK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return pltVK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return pltVK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return pltVK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return pltVK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return pltVK_SCROLL;
    case SDL_SCANCODE_PAUSE: return pltVK_PAUSE;
    case SDL_SCANCODE_INSERT: return pltVK_INSERT;
    case SDL_SCANCODE_HOME: return pltVK_HOME;
    case SDL_SCANCODE_PAGEUP: return pltVK_PRIOR;
    case SDL_SCANCODE_DELETE: return pltVK_DELETE;
    case SDL_SCANCODE_END: return pltVK_END;
    case SDL_SCANCODE_PAGEDOWN: return pltVK_NEXT;
    case SDL_SCANCODE_RIGHT: return pltVK_RIGHT;
    case SDL_SCANCODE_LEFT: return pltVK_LEFT;
    case SDL_SCANCODE_DOWN: return pltVK_DOWN;
    case SDL_SCANCODE_UP: return pltVK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return pltVK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return pltVK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return pltVK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return pltVK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return pltVK_ADD;
    // Keypad Enter reports the same code as the main Return key.
    case SDL_SCANCODE_KP_ENTER: return pltVK_RETURN;
    case SDL_SCANCODE_KP_0: return pltVK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return pltVK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return pltVK_APPS;
    // Left and right Ctrl, Shift and Alt each fold into one code, while the two GUI keys below
    // stay distinct.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return pltVK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return pltVK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return pltVK_MENU;
    case SDL_SCANCODE_LGUI: return pltVK_LWIN;
    case SDL_SCANCODE_RGUI: return pltVK_RWIN;
    default: return 0;
    }
}

// Character keycodes of events that carry no scancode, mapped by the
// positions they have on a US keyboard.
uint32_t FromCharacter(SDL_Keycode keycode)
{
    // Digit keycodes are ASCII and equal their virtual codes: '7' is 55 in both. Letters never get
    // here, as pltVirtualKeyFromSdl returns them first.
    if (keycode >= '0' && keycode <= '9')
        return uint32_t(keycode);
    switch (keycode) {
    case SDLK_RETURN: return pltVK_RETURN;
    case SDLK_ESCAPE: return pltVK_ESCAPE;
    case SDLK_BACKSPACE: return pltVK_BACK;
    case SDLK_TAB: return pltVK_TAB;
    case SDLK_SPACE: return pltVK_SPACE;
    case SDLK_DELETE: return pltVK_DELETE;
    case SDLK_MINUS: return pltVK_OEM_MINUS;
    case SDLK_EQUALS: return pltVK_OEM_PLUS;
    case SDLK_LEFTBRACKET: return pltVK_OEM_4;
    case SDLK_RIGHTBRACKET: return pltVK_OEM_6;
    case SDLK_BACKSLASH: return pltVK_OEM_5;
    case SDLK_SEMICOLON: return pltVK_OEM_1;
    case SDLK_QUOTE: return pltVK_OEM_7;
    case SDLK_BACKQUOTE: return pltVK_OEM_3;
    case SDLK_COMMA: return pltVK_OEM_COMMA;
    case SDLK_PERIOD: return pltVK_OEM_PERIOD;
    case SDLK_SLASH: return pltVK_OEM_2;
    default: return 0;
    }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}   // namespace

uint32_t pltVirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode)
{
    // Letters follow the layout, as the virtual keys of letters do.
    if (keycode >= 'a' && keycode <= 'z')
        return uint32_t(keycode - 'a' + 'A');
    // A known scancode settles the matter, even when it maps to 0; the keycode is not tried
    // afterwards. On a layout whose keys give no a to z, SDL_SCANCODE_A still yields 'A' here.
    if (scancode != SDL_SCANCODE_UNKNOWN)
        return FromScancode(scancode);
    // Keys without a character carry their scancode in the keycode.
    if (keycode & SDLK_SCANCODE_MASK)
        return FromScancode(SDL_Scancode(keycode & ~SDLK_SCANCODE_MASK));
    return FromCharacter(keycode);
}

// The lead byte gives the number of bytes to follow and the top bits of the value; each following
// byte adds six bits. For E2 82 AC the value goes from 0x02 to 0x82 to 0x20AC.
uint32_t pltNextCodePoint(const char*& text, const char* end)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(end);
    // Read without a check against stop, which is why text < end is required; the loop checks the
    // later bytes itself.
    unsigned char lead = *p++;
    int more;
    uint32_t value;
    // The second byte's range for each lead excludes overlong forms,
    // surrogates and values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
        text = reinterpret_cast<const char*>(p);
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Bytes 80 to C1 and F5 to FF cannot start a sequence, so just this one is consumed.
        text = reinterpret_cast<const char*>(p);
        return 0xFFFD;
    }
    for (int i = 0; i < more; i++) {
        // The test against stop comes first so that *p is never read at the end. The narrowed
        // range applies to the second byte alone: in E0 80 80 the first 80 is below A0, so only E0
        // is consumed, and each 80 then yields its own U+FFFD.
        if (p == stop || !IsContinuation(*p) || (i == 0 && (*p < low || *p > high))) {
            // The bytes read so far form the malformed part; the byte that
            // broke the sequence starts the next one.
            text = reinterpret_cast<const char*>(p);
            return 0xFFFD;
        }
        value = (value << 6) | (*p++ & 0x3F);
    }
    text = reinterpret_cast<const char*>(p);
    return value;
}

void pltNoteKeyEvent(uint32_t virtualKey, bool down, uint16_t modifiers)
{
    // Must precede the modifier lines, which overwrite it. When one of two held Shift keys is
    // released, this clears pltVK_SHIFT, and the KMOD_SHIFT bit still set for the other side sets
    // it again.
    if (virtualKey < 256)
        gKeyDown[virtualKey] = down;
    // The event's modifier state is authoritative for the modifier keys:
    // it covers both sides and modifiers pressed while another program had
    // the focus. The modifier key's own press counts even when the event's
    // state does not show it yet.
    gKeyDown[pltVK_SHIFT] = (modifiers & KMOD_SHIFT) || (virtualKey == pltVK_SHIFT && down);
    gKeyDown[pltVK_CONTROL] = (modifiers & KMOD_CTRL) || (virtualKey == pltVK_CONTROL && down);
    gKeyDown[pltVK_MENU] = (modifiers & KMOD_ALT) || (virtualKey == pltVK_MENU && down);
}

// Empties the table only; pltIsKeyDown still returns true for a key that SDL itself reports as
// pressed.
void pltClearKeyState()
{
    for (bool& down : gKeyDown)
        down = false;
}

// Changes a single entry and, unlike pltNoteKeyEvent, leaves the modifiers alone. Setting a key up
// does not hide it while SDL reports it pressed.
void pltSetKeyState(uint32_t virtualKey, bool down)
{
    if (virtualKey < 256)
        gKeyDown[virtualKey] = down;
}

bool pltIsKeyDown(uint32_t virtualKey)
{
    if (virtualKey >= 256)
        return false;
    if (gKeyDown[virtualKey])
        return true;
    // Without the video subsystem the table alone decides.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // The keyboard's live state, as SDL last pumped it.
    SDL_Keymod modifiers = SDL_GetModState();
    if ((virtualKey == pltVK_SHIFT && (modifiers & KMOD_SHIFT)) ||
        (virtualKey == pltVK_CONTROL && (modifiers & KMOD_CTRL)) ||
        (virtualKey == pltVK_MENU && (modifiers & KMOD_ALT)))
        return true;
    // Several scancodes can share a virtual code, so the pressed keys are translated and compared
    // instead of looking one scancode up: pltVK_RETURN matches either Enter key.
    // SDL_GetKeyFromScancode supplies the layout's keycode, so letters match as they do for
    // events.
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < count; i++) {
        if (state[i]) {
            SDL_Scancode scancode = SDL_Scancode(i);
            if (pltVirtualKeyFromSdl(scancode, SDL_GetKeyFromScancode(scancode)) == virtualKey)
                return true;
        }
    }
    return false;
}
