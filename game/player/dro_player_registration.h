// The game's player registrations: the player game information property
// "plr_game_info" and the navigation-aid manager that guides the player,
// published to scripts as "dro_navaid_mng".
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// Registers "plr_game_info"; false on failure.
bool droRegisterPlayerGameInfo();
// The navigation-aid manager "dro_navaid_mng".
bool droRegisterNavAidManager();
