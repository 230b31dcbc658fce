// iaSOUND_STATE: the sound record of an actor, and the actor sound
// operations behind the actor's script methods.
//
// The least the actors need until the sound system plays anything: every
// operation is accepted and nothing plays, so "PlaySound" and its siblings
// bind and run in scripts and nothing is heard. The two words the actor's
// per-frame step resets to -1 are kept (an entity's notice carries them).
//
// Main thread only.
#pragma once

#include <cstdint>

// Pause modes of PauseAll.
enum : int {
    iaSOUND_PAUSE_SUSPENDED = 2,   // the actor was suspended
    iaSOUND_PAUSE_DEATH = 4        // suspended while the mode "death" is current
};

class iaSOUND_STATE {
public:
    // Stops every sound the actor started (termination, level end).
    void StopAll();
    void PauseAll(int mode);
    void ResumeAll();
    // The frame step: the two words back to -1, then the sounds' update.
    void Update(int32_t milliseconds);
    // Drops the lists of playing sounds (the actor's destructor).
    void Clear();

    // The operations behind the script methods; `blocked` is the actor's
    // sound block, under which nothing plays. Nothing plays yet.
    void Play(const char* sound, const char* object, float volume, bool blocked);
    void PlayVolume(const char* sound, float volume, bool blocked);
    void PlayByProp(const char* sound, bool blocked);
    void Mute(const char* sound, const char* object);
    void SetParams(const char* importance, const char* volume);
    void ShowMsg(const char* stringId, float time, const char* usage, bool fillParams, bool showSubs);
    // The length of a sound in seconds; 0 without a sound system.
    float SoundTime(const char* sound) const;

    int32_t GetWord(int i) const { return i == 0 ? m_words[0] : m_words[1]; }
    // True when the frame step would change nothing: both words are -1 and
    // no sound plays (none does yet). The actor skips its update then.
    bool IsSettled() const { return m_words[0] == -1 && m_words[1] == -1; }
    int32_t GetPauseMode() const { return m_pauseMode; }

private:
    int32_t m_words[2] = {-1, -1};
    // The mode of the last PauseAll; 0 while not paused.
    int32_t m_pauseMode = 0;
};

// True while the sound system is paused as a whole: an actor leaving
// suspension then does not resume its sounds. No sound system yet: false.
bool sndIsPaused();
