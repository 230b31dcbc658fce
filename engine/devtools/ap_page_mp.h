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

#include "engine/devtools/ap_options_page.h"

// Control ids of the page's dialog.
enum : int {
    apMP_SINGLE_PLAYER_ID = 1079,
    apMP_SERVER_ID = 1080,
    apMP_CLIENT_ID = 1081,
    apMP_SERVER_IP_ID = 1083,
    apMP_SERVER_NAME_ID = 1084,
    apMP_PLAYER_NAME_ID = 1085,
    apMP_GAME_TYPE_ID = 1435,
    apMP_CHECKPOINT_ID = 1436,
    apMP_NO_TIME_LIMIT_ID = 1437,
    apMP_COLOR_ALL_SKINS_ID = 1434,
    apMP_MIN_PLAYERS_ID = 1438,
    apMP_REGISTER_ID = 1249,
    apMP_TRAFFIC_LOGGING_ID = 1309,
    apMP_PLAYER_LATENCY_ID = 1310,
    apMP_PLAYER_ERROR_ID = 1311,
    apMP_LOAD_GRAPH_ID = 1312,
    apMP_EVENT_LOGGING_ID = 1432,
};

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
