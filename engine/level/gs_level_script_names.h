// The script-referenced names: the level objects the level's script
// containers name with a leading "$", without it, in ascending byte order,
// each once. The level loader fills the list as a level loads; the actor
// system asks whether an actor's name is in it.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

void gsClearLevelScriptNames();
// Inserts the name in order unless it is there already; null or empty:
// nothing.
void gsAddLevelScriptName(const char* name);
// Whether the name is in the list (binary search).
bool gsIsLevelScriptName(const char* name);
const dsVECTOR<dsSTRING>& gsGetLevelScriptNames();
