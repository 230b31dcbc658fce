#include "engine/sound/snd_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitSoundFrontEnd", "reads the sound paths and creates the sound lists");
bool gsInitSoundFrontEnd() { return true; }

TVX_STAND_IN("gsInitSound",
             "reads the sound configuration, the initial sound data and banks, and creates the sound driver");
bool gsInitSound() { return true; }

TVX_STAND_IN("gsInitSubtitles", "reads \"subtitles.ps\"");
bool gsInitSubtitles() { return true; }
