// The built-in base configuration "game_default", and the built-in
// defaults of a user's configuration, "user_default".
//
// The program carries its base configuration as parameter-script text
// (data/config/game_default.ps), stored zlib-compressed in the program by
// the build. At first use the text is inflated and parsed with the global
// parameter-script loader into one process-wide section; every later use
// hands out a new handle on that section. Every key that the machine's local
// copy does not override reads its value from here (ap_config.h).
//
// Main thread only, like the configuration that uses it.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ps/ps_section.h"

// The name under which the built-in base is asked for.
inline constexpr char apBUILTIN_CONFIG_NAME[] = "game_default";

// The interned id of apBUILTIN_CONFIG_NAME.
dsSTRID apGetBuiltinConfigName();

// The inflated text; empty when the stored stream does not inflate to the
// size recorded at build time.
dsSTRING apGetBuiltinConfigText();

// A handle on the built-in base section, parsed on the first call. Null when
// the global loader does not exist yet or the text does not parse (nothing
// is kept then, so a later call tries again).
psSECTION apGetBuiltinConfig();

// The same for the built-in user defaults (data/config/user_default.ps):
// the base of every user's configuration, whose "Controls" section holds
// the user input sections.
inline constexpr char apBUILTIN_USER_CONFIG_NAME[] = "user_default";
dsSTRING apGetBuiltinUserConfigText();
psSECTION apGetBuiltinUserConfig();

// Drops the process-wide sections (a later call parses again). Run at exit;
// tests use it too.
void apReleaseBuiltinConfig();
