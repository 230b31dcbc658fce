// The current level path: the level file the level loader runs.
//
// The memory browser compares it with the level it last scanned and names
// sections by its base name. Empty before the first level. Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

const char* gsCurrentLevelPath();
// Sets it (null: empty).
void gsSetCurrentLevelPath(const char* path);

// The base name of a level path: its file-name part (after the last '\' or
// '/'), cut at its first '.'.
dsSTRING gsLevelBaseName(const char* path);
