#include "engine/sound/gs_sound_actor.h"

namespace {
gsSOUND_ACTOR* gActor = nullptr;
}   // namespace

void gsSOUND_ACTOR::PauseForMinimise() {}

void gsSOUND_ACTOR::ResumeAfterRestore() {}

gsSOUND_ACTOR* gsGetSoundActor() { return gActor; }
void gsSetSoundActor(gsSOUND_ACTOR* actor) { gActor = actor; }
