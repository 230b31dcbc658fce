/*
 * Keeps the one global pointer to the sound actor behind a getter and a setter. The setter neither
 * takes ownership nor deletes the previous actor, so the pointer must be reset before the actor is
 * destroyed.
 */
#include "engine/sound/gs_sound_actor.h"

#include "engine/os/os_stand_in.h"

namespace {
gsSOUND_ACTOR* gActor = nullptr;
}   // namespace

TVX_STAND_IN("gsSOUND_ACTOR::PauseForMinimise", "the sound actor: pauses the sound while the window is minimised");
void gsSOUND_ACTOR::PauseForMinimise() {}

TVX_STAND_IN("gsSOUND_ACTOR::ResumeAfterRestore", "the sound actor: resumes the sound when the window is restored");
void gsSOUND_ACTOR::ResumeAfterRestore() {}

TVX_STAND_IN("gsSOUND_ACTOR", "the sound actor: none is made");
gsSOUND_ACTOR* gsGetSoundActor() { return gActor; }
void gsSetSoundActor(gsSOUND_ACTOR* actor) { gActor = actor; }
