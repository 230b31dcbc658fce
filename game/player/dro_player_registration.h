// The game's player registrations: the player game information property
// "plr_game_info" and the navigation-aid manager that guides the player,
// published to scripts as "dro_navaid_mng".
//
// "plr_game_info" shares the class of the engine's game-information
// property (props/prop_game_info.h). The navigation-aid manager is the
// least the shell needs: it answers success and registers nothing yet.
//
// Main thread only.
#pragma once

// Registers "game_info" and "plr_game_info" in the property registry;
// false without the registry.
bool droRegisterPlayerGameInfo();
// The navigation-aid manager "dro_navaid_mng".
bool droRegisterNavAidManager();
