// iaSOUND_STATE: the sound record of an actor, and the actor sound
// operations behind the actor's script methods.
//
// The least the actors need until the sound system plays anything: the
// script methods' operations are accepted and nothing is heard. Sounds
// played by handle (a class sound table's, snd_class_sounds.h) join the
// record's list of playing sounds with their play record; without a sound
// driver a sound has no end of its own, so it stays listed until it is
// muted or the actor's sounds stop, and playing a listed sound again
// restarts it with the new record (the list holds each handle once). The
// two sound levels are kept as the rule action "SetSndParams" sets them.
// The two words the actor's per-frame step resets to -1 are kept (an
// entity's notice carries them).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/sound/snd_class_sounds.h"

// Pause modes of PauseAll.
enum : int {
    iaSOUND_PAUSE_SUSPENDED = 2,   // the actor was suspended
    iaSOUND_PAUSE_DEATH = 4        // suspended while the mode "death" is current
};

class iaSOUND_STATE {
public:
    // A sound the actor plays.
    struct PLAYING {
        int32_t sound;
        sndPLAY_PARAMS params;
    };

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
    // Plays the class sound `sound` with the record (its id the locator,
    // the null id: the actor's place); nothing for sndNO_SOUND or when
    // blocked.
    void PlaySound(int32_t sound, const sndPLAY_PARAMS& params, bool blocked);
    // Ends the actor's sounds of that handle (`now`: without a fade, which
    // no sound has yet).
    void MuteSound(int32_t sound, bool now);
    const dsVECTOR<PLAYING>& GetPlaying() const { return m_playing; }
    // The two sound levels (sndLevelOfText's values, -1 none).
    void SetLevels(int32_t first, int32_t second);
    int32_t GetLevel(int i) const { return i == 0 ? m_levels[0] : m_levels[1]; }
    // The length of a sound in seconds; 0 without a sound system.
    float SoundTime(const char* sound) const;

    int32_t GetWord(int i) const { return i == 0 ? m_words[0] : m_words[1]; }
    // True when the frame step would change nothing: both words are -1 and
    // no sound plays. The actor skips its update then.
    bool IsSettled() const { return m_words[0] == -1 && m_words[1] == -1 && m_playing.Count() == 0; }
    int32_t GetPauseMode() const { return m_pauseMode; }

private:
    int32_t m_words[2] = {-1, -1};
    dsVECTOR<PLAYING> m_playing;
    int32_t m_levels[2] = {sndLEVEL_NONE, sndLEVEL_NONE};
    // The mode of the last PauseAll; 0 while not paused.
    int32_t m_pauseMode = 0;
};

// True while the sound system is paused as a whole: an actor leaving
// suspension then does not resume its sounds. No sound system yet: false.
bool sndIsPaused();
