// The game's player registrations: the player game information property
// "plr_game_info" and the navigation-aid manager that guides the player,
// published to scripts as "dro_navaid_mng".
//
// "plr_game_info" is the game's class under the engine's "game_info"
// (plr_game_info.h). "dro_navaid_mng" is a script object
// of the navigation-aid manager's class (world/ws_navaid_mng.h) whose native
// owner is the manager: level scripts call "$dro_navaid_mng.SetWP_(...)".
//
// Main thread only.
#pragma once

// The script object of the navigation-aid manager.
inline constexpr const char droNAVAID_MNG_OBJECT[] = "dro_navaid_mng";

// Registers "game_info" and "plr_game_info" (plrRegisterGameInfo); false
// without the property registry.
bool droRegisterPlayerGameInfo();
// Publishes the navigation-aid manager as "dro_navaid_mng" (once); false
// when there is no manager or script system.
bool droRegisterNavAidManager();
