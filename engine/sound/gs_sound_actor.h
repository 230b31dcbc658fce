// The sound actor: the game's sound front end.
//
// One instance, created with the other singletons before start-up and
// reached through gsGetSoundActor. The shell pauses the game's sounds
// through it when the game is minimised and resumes them on restore.
//
// The least the shell needs: the object, its global, and the pause and
// resume operations, which do nothing while no sound plays. The sound
// subsystem builds the front end in place.
//
// Main thread only.
#pragma once

class gsSOUND_ACTOR {
public:
    gsSOUND_ACTOR() = default;
    gsSOUND_ACTOR(const gsSOUND_ACTOR&) = delete;
    gsSOUND_ACTOR& operator=(const gsSOUND_ACTOR&) = delete;
    virtual ~gsSOUND_ACTOR() = default;

    // Pauses all sounds and every actor's sounds and marks itself paused.
    virtual void PauseForMinimise();
    // Resumes them and re-applies the volumes.
    virtual void ResumeAfterRestore();
};

// The sound actor; null before it is created and after it is released.
gsSOUND_ACTOR* gsGetSoundActor();
void gsSetSoundActor(gsSOUND_ACTOR* actor);
