// The player game information property "plr_game_info".
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// Registers "plr_game_info"; false on failure.
bool droRegisterPlayerGameInfo();
