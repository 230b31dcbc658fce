// The sound driver.
//
// One driver object, created by the sound start-up and reached through
// snd::GetSystem (null when there is none).
//
// The least the shell and the frame need: pausing and resuming the output,
// preparing the preloaded wave banks and the per-frame update, which do
// nothing while there is no output and no bank. The sound subsystem builds
// the driver in place.
//
// Main thread only.
#pragma once

namespace snd {

class SYSTEM {
public:
    SYSTEM() = default;
    SYSTEM(const SYSTEM&) = delete;
    SYSTEM& operator=(const SYSTEM&) = delete;
    virtual ~SYSTEM() = default;

    // Pauses (true) or resumes (false) the driver's output.
    virtual void SetPaused(bool paused);
    // Loads the wave banks marked for preloading.
    virtual void PrepareWavebanks();
    // The per-frame update with the frame's elapsed seconds.
    virtual void Update(float elapsedSeconds);
};

// The driver; null when there is none.
SYSTEM* GetSystem();
void SetSystem(SYSTEM* system);

}   // namespace snd
