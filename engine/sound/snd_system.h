// The sound driver.
//
// One driver object, created by the sound start-up and reached through
// snd::GetSystem (null when there is none).
//
// The least the shell, the frame and the engine control need: pausing and
// resuming the output, preparing the preloaded wave banks, the per-frame
// update, loading a wave bank or sound data by name, a buffer for a sound
// and the level change, which do nothing while there is no output and no
// bank. The sound subsystem builds
// the driver in place.
//
// Main thread only.
#pragma once

namespace snd {

// One playing (or playable) sound. The caller of SYSTEM::GetBuffer deletes
// it.
class BUFFER {
public:
    BUFFER() = default;
    BUFFER(const BUFFER&) = delete;
    BUFFER& operator=(const BUFFER&) = delete;
    virtual ~BUFFER() = default;

    virtual void Play() {}
    virtual void Stop() {}
};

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
    // With load true, loads the sounds of the named wave bank; false when
    // the bank is unknown.
    virtual bool LoadWavebank(const char* name, bool load);
    // A new buffer for the sound at the position with the default play
    // parameters; null when there is none. The caller deletes it.
    virtual BUFFER* GetBuffer(const char* soundId, float x, float y, float z);
    // The level changes: its short name (file name without folders and
    // extension).
    virtual void SetLevel(const char* name);
    // A loose list's blocks from their own files: the sound data of that
    // name, and the wave bank of that name into memory (initial: the
    // start-up's, kept for the whole run).
    virtual void LoadSoundData(const char* name);
    virtual void LoadMemoryWavebank(const char* name, bool initial);
};

// The driver; null when there is none.
SYSTEM* GetSystem();
void SetSystem(SYSTEM* system);

}   // namespace snd
