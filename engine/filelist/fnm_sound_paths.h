// The sound folder texts: the current sound folder and locale folder, set by
// the sound system's configuration. Other subsystems read them where a path
// names "<sound_path>" or "<sound_locale>" (the disk cache manager's search
// paths). Both are empty until the sound configuration sets them.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

extern dsSTRING sndSoundPathText;
extern dsSTRING sndSoundLocaleText;
