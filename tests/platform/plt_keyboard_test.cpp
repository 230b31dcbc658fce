/*
 * Checks two conversions used for keyboard input: an SDL scancode and keycode pair into one
 * virtual key, and UTF-8 bytes into code points. Both tests walk a table whose rows do not depend
 * on each other, and the failure text names the row. The decoder handles one code point per call,
 * so a small helper drives it over a whole string and collects the results for comparison.
 */
#include "platform/plt_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plt_window.h"

namespace {

TEST(Keyboard, SdlKeysBecomeVirtualKeys)
{
    struct CASE {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        uint32_t expected;
    };
    // Left and right modifiers share one virtual key, and keypad Enter shares Return's. Rows with
    // SDL_SCANCODE_UNKNOWN must resolve from the keycode alone. A key with no counterpart gives 0,
    // not an error.
    const CASE cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 'A'},
        {SDL_SCANCODE_Q, SDLK_a, 'A'},           // letters follow the layout
        {SDL_SCANCODE_A, 0x444, 'A'},            // a non-Latin layout: by position
        {SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},   // the digit row by position
        {SDL_SCANCODE_0, SDLK_0, '0'},
        {SDL_SCANCODE_UNKNOWN, '7', '7'},   // events with a keycode only
        {SDL_SCANCODE_UNKNOWN, SDLK_F4, pltVK_F4},
        {SDL_SCANCODE_UNKNOWN, SDLK_RETURN, pltVK_RETURN},
        {SDL_SCANCODE_UNKNOWN, SDLK_BACKQUOTE, pltVK_OEM_3},
        {SDL_SCANCODE_F12, SDLK_F12, pltVK_F12},
        {SDL_SCANCODE_F13, SDLK_F13, pltVK_F12 + 1},
        {SDL_SCANCODE_F24, SDLK_F24, pltVK_F24},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, pltVK_RETURN},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, pltVK_NUMPAD0},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, pltVK_NUMPAD0 + 9},
        {SDL_SCANCODE_LALT, SDLK_LALT, pltVK_MENU},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, pltVK_CONTROL},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, pltVK_SHIFT},
        {SDL_SCANCODE_UP, SDLK_UP, pltVK_UP},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, pltVK_NEXT},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, pltVK_OEM_3},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
        {SDL_SCANCODE_UNKNOWN, 0, 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(pltVirtualKeyFromSdl(c.scancode, c.keycode), c.expected)
            << "scancode " << c.scancode << " keycode 0x" << std::hex << c.keycode;
}

std::vector<uint32_t> Decode(const std::string& text)
{
    std::vector<uint32_t> codePoints;
    const char* at = text.data();
    const char* end = at + text.size();
    // The decoder moves at itself, so each call has to consume at least one byte or this loop
    // never ends. The end is a pointer, so a NUL inside the text is decoded like any other byte.
    while (at < end)
        codePoints.push_back(pltNextCodePoint(at, end));
    return codePoints;
}

// Malformed input yields one U+FFFD per broken part and never swallows the
// byte that broke a sequence.
TEST(Keyboard, TextDecodesToCodePoints)
{
    const uint32_t bad = 0xFFFD;
    struct CASE {
        const char* name;
        std::string text;
        std::vector<uint32_t> expected;
    };
    // E2 82 is a valid start cut short, hence one mark; in E0 80 80 the first 80 cannot follow E0,
    // so all three bytes fail separately.
    const CASE cases[] = {
        {"ASCII", "Az", {'A', 'z'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"largest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"lone continuation", "\x80", {bad}},
        {"truncated at the end", "\xE2\x82", {bad}},
        {"broken by ASCII",
         "\xE2\x82"
         "A",
         {bad, 'A'}},
        {"broken by a new lead", "\xC3\xE2\x82\xAC", {bad, 0x20AC}},
        {"overlong two bytes", "\xC0\xAF", {bad, bad}},
        {"overlong three bytes", "\xE0\x80\x80", {bad, bad, bad}},
        {"surrogate", "\xED\xA0\x80", {bad, bad, bad}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
        {"invalid byte",
         "\xFF"
         "b",
         {bad, 'b'}},
        {"NUL", std::string("\0", 1), {0}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Decode(c.text), c.expected) << c.name;
}

}   // namespace
