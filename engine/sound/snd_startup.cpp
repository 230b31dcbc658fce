#include "engine/sound/snd_startup.h"

bool gsInitSoundFrontEnd() { return true; }

bool gsInitSound() { return true; }

bool gsInitSubtitles() { return true; }
