// The sound driver.
//
// One driver object, created by the sound start-up and reached through
// snd::GetSystem (null when there is none).
//
// The least the shell needs: pausing and resuming the output and preparing
// the preloaded wave banks, which do nothing while there is no output and no
// bank. The sound subsystem builds the driver in place.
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
};

// The driver; null when there is none.
SYSTEM* GetSystem();
void SetSystem(SYSTEM* system);

} // namespace snd
