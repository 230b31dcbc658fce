/*
 * Keeps an actor's sound record: the list of playing handles, the pause mode, two levels and two
 * words. PlaySound and MuteSound edit the list by handle, and StopAll and Clear empty it and end
 * any pause.
 */
#include "engine/sound/ia_sound_state.h"

void iaSOUND_STATE::StopAll()
{
    m_pauseMode = 0;
    m_playing.Clear();
}

// Modes do not stack: a pause with 2 and then 4 leaves 4, and a single ResumeAll ends both.
void iaSOUND_STATE::PauseAll(int mode) { m_pauseMode = mode; }

void iaSOUND_STATE::ResumeAll() { m_pauseMode = 0; }

void iaSOUND_STATE::Update(int32_t milliseconds)
{
    (void)milliseconds;
    // The list is left alone, so an actor with a listed sound is not settled even after this
    // reset.
    m_words[0] = -1;
    m_words[1] = -1;
}

void iaSOUND_STATE::Clear()
{
    m_pauseMode = 0;
    m_playing.Clear();
}

void iaSOUND_STATE::PlaySound(int32_t sound, const sndPLAY_PARAMS& params, bool blocked)
{
    // A blocked call changes nothing, so a sound already listed keeps its old record.
    if (sound == sndNO_SOUND || blocked)
        return;
    for (PLAYING& playing : m_playing) {
        if (playing.sound == sound) {
            playing.params = params;
            return;
        }
    }
    m_playing.Push({sound, params});
}

void iaSOUND_STATE::MuteSound(int32_t sound, bool now)
{
    (void)now;
    // Walks from the end, so an erase does not shift entries still to be visited.
    for (int32_t i = m_playing.Count() - 1; i >= 0; --i)
        if (m_playing[i].sound == sound)
            m_playing.Erase(i);
}

void iaSOUND_STATE::SetLevels(int32_t first, int32_t second)
{
    m_levels[0] = first;
    m_levels[1] = second;
}

void iaSOUND_STATE::Play(const char* sound, const char* object, float volume, bool blocked)
{
    (void)sound;
    (void)object;
    (void)volume;
    (void)blocked;
}

void iaSOUND_STATE::PlayVolume(const char* sound, float volume, bool blocked)
{
    (void)sound;
    (void)volume;
    (void)blocked;
}

void iaSOUND_STATE::PlayByProp(const char* sound, bool blocked)
{
    (void)sound;
    (void)blocked;
}

void iaSOUND_STATE::Mute(const char* sound, const char* object)
{
    (void)sound;
    (void)object;
}

void iaSOUND_STATE::SetParams(const char* importance, const char* volume)
{
    (void)importance;
    (void)volume;
}

void iaSOUND_STATE::ShowMsg(const char* stringId, float time, const char* usage, bool fillParams, bool showSubs)
{
    (void)stringId;
    (void)time;
    (void)usage;
    (void)fillParams;
    (void)showSubs;
}

float iaSOUND_STATE::SoundTime(const char* sound) const
{
    (void)sound;
    return 0.0f;
}

bool sndIsPaused() { return false; }
