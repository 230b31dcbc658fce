// The "MP" page of the developer options window (dialog 106): multiplayer
// debugging. It edits, in section "Multiplayer" of the application
// configuration, the play mode ("Mode": "Single", "Server" or "Client"),
// the game type ("Type", one of apMP_GAME_TYPES), the checkpoint, the
// server's address, the least player count and the logging and display
// switches; the user's "Multiplayer.PlayerName" and
// "Multiplayer.ServerName" (keys that exist only); and the bound switches
// "NoTimeLimit" and "Debug.ColorAllSkins".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/ap_options_page.h"

// The game types of the "Mode" list, in list order.
constexpr int apMP_GAME_TYPE_COUNT = 11;
extern const char* const apMP_GAME_TYPES[apMP_GAME_TYPE_COUNT];

class apPAGE_MP : public apOPTIONS_PAGE {
public:
    static constexpr int kResourceId = 106;

    // Registers the page's dialog template.
    apPAGE_MP();

    int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    void Setup();
    void Apply();
};
