// The input layer's key codes from SDL's scancodes and back.
#include "platform/plt_input_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The last three cases have no code and give 0, among them a scancode just past SDL's table, which
// must not be used as an index.
TEST(InputKeys, KnownKeysHaveTheirScanCodes)
{
    struct CASE {
        SDL_Scancode scancode;
        int code;
    };
    for (const CASE& c :
         {CASE{SDL_SCANCODE_ESCAPE, 1}, CASE{SDL_SCANCODE_SPACE, 57}, CASE{SDL_SCANCODE_LSHIFT, 42},
          CASE{SDL_SCANCODE_RSHIFT, 54}, CASE{SDL_SCANCODE_A, 0x1E}, CASE{SDL_SCANCODE_0, 0x0B},
          CASE{SDL_SCANCODE_F12, 0x58}, CASE{SDL_SCANCODE_KP_ENTER, 0x9C}, CASE{SDL_SCANCODE_RCTRL, 0x9D},
          CASE{SDL_SCANCODE_RALT, 0xB8}, CASE{SDL_SCANCODE_UP, 0xC8}, CASE{SDL_SCANCODE_DELETE, 0xD3},
          CASE{SDL_SCANCODE_NONUSHASH, 0x2B}, CASE{SDL_SCANCODE_UNKNOWN, 0}, CASE{SDL_SCANCODE_F24, 0},
          CASE{SDL_Scancode(SDL_NUM_SCANCODES), 0}})
        EXPECT_EQ(pltKeyCodeFromScancode(c.scancode), c.code) << c.scancode;
}

// Compares codes, not scancodes, because two scancodes can share a code: the backslash and the ISO
// key both give 0x2B, and only one of them can come back.
TEST(InputKeys, EveryCodeGoesBackToAScancodeOfThatCode)
{
    std::set<int> codes;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; scancode++) {
        const int code = pltKeyCodeFromScancode(SDL_Scancode(scancode));
        if (code == 0)
            continue;
        codes.insert(code);
        EXPECT_EQ(pltKeyCodeFromScancode(pltScancodeFromKeyCode(code)), code) << scancode;
    }
    // Keeps the loop from passing by skipping nearly everything.
    EXPECT_GT(codes.size(), 120u);
    // Codes without a key and codes outside one byte, negative ones included, answer unknown.
    for (int code : {0, 0x54, 0xFF, 256, -1, 1000})
        EXPECT_EQ(pltScancodeFromKeyCode(code), SDL_SCANCODE_UNKNOWN) << code;
    // The ISO key beside Enter goes back as the backslash.
    EXPECT_EQ(pltScancodeFromKeyCode(0x2B), SDL_SCANCODE_BACKSLASH);
}

}   // namespace
