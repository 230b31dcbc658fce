// The game-side user services' start-up calls: the script objects of the
// user manager, options, presence and scoreboards, the user configuration,
// the saves manager and the notification system.
//
// Every service here is made in full.
//
// Main thread only.
#pragma once

// Creates the script user manager with its object "sslUserMng"
// (gs_user_mng.h); true.
bool gsInitUserScriptManager();
// Creates the user configuration manager (cfg_user_vars.h), which starts
// loading every user's configuration; `fileName` is the application's name
// for it ("user.cfg"), which names no file that is read. Then the video
// settings reach the primary user's options and save them to "user.dat"
// (vidSetQualityServices, with `resetSoundSettings` as the sound reset of
// a quality change; null: none). False when the built-in user defaults do
// not parse.
bool gsInitUserConfig(const char* fileName, void (*resetSoundSettings)() = nullptr);
// Creates the options system "sslOptionsSys" (gs_options_sys.h); false when
// it cannot be made.
bool gsInitOptions();
// Deletes the options system, then the user configuration manager, and
// gives the video settings their default services again.
void gsShutdownUserConfig();
// Creates the rich-presence manager with its object "sslUserPresence"
// (gs_rich_presence.h); true.
bool gsInitPresence();
// Deletes the rich-presence manager (the users' presence objects stay in
// their data lists until the script user manager goes).
void gsShutdownPresence();
// Registers the script types "refUSER_SCOREBOARD" and "refTROPHY_SYS" and
// creates the user statistics "sslUserStat" (gs_user_stat.h), the local
// leaderboards read from the save folder's "leaderboards.dat"; true.
bool gsInitScoreboards();
// Deletes the user statistics.
void gsShutdownScoreboards();
// Creates the user saves manager (gs_user_saves_mng.h); true.
bool gsInitSavesManager();
// Creates the notification system and its registry "classes/drovanet"
// (gs_notify_sys.h); true.
bool gsInitNotifications();
// Deletes the registry, then the notification system.
void gsShutdownNotifications();
