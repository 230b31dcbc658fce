#include "engine/filelist/fnm_sound_paths.h"

// Constant-initialised (the shared empty string), so they are usable from
// any static constructor.
constinit dsSTRING sndSoundPathText;
constinit dsSTRING sndSoundLocaleText;
