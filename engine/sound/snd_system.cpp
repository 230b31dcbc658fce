/*
 * Holds the parts of the sound interface that work without an audio kit: the global system
 * pointer, the sound-thread check, the start-delay countdown and the system's preload, control and
 * delayed lists. A delay runs as a loop between the two classes: BeginDelay puts the sound on the
 * delayed list with an extra reference, UpdateDelayed counts it down, and the sound leaves the
 * list and returns the reference when it starts or is cancelled. A preload entry likewise carries
 * a reference, which TakePreloaded can pass to its caller. The volume setters only store values
 * and raise SYSTEM_VOLUMES_CHANGED; applying them is left to the derived system.
 */
#include "engine/sound/snd_system.h"

#include <cstring>

#include "engine/os/os_log_output.h"
#include "engine/os/os_thread.h"
#include "engine/sound/snd_tables.h"

namespace snd {

namespace {
SYSTEM* gSystem = nullptr;
}   // namespace

SYSTEM* GetSystem() { return gSystem; }
void SetSystem(SYSTEM* system) { gSystem = system; }

bool ThreadAllowed(const SYSTEM* system, const char* operation)
{
    if (!system || !system->TestFlags(SYSTEM_INITIALISED))
        return true;
    const uint64_t self = CallingThreadId();
    const uint64_t expected = SoundThreadId();
    if (self == expected)
        return true;
    osLogOutput("%s called from wrong thread, expecting 0x%x, i'm in 0x%x\n", operation, unsigned(expected),
                unsigned(self));
    return false;
}

// ---- the sound's base

int BUFFER::GetOcclusion(float* direct, float* reverb)
{
    if (direct)
        *direct = 0.0f;
    if (reverb)
        *reverb = 0.0f;
    return 0;
}

void BUFFER::Update(float frameTime) { UpdateDelay(frameTime); }

void BUFFER::BeginDelay()
{
    if (m_flags & BUFFER_DELAYED) {
        // The countdown ran out: this Play carries the delayed start out.
        m_flags &= ~BUFFER_DELAYED;
        return;
    }
    if (m_startDelay <= 0.0f)
        return;
    // The delayed list holds a plain pointer, so the reference taken here stands for that entry;
    // UpdateDelay or CancelDelay gives it back.
    m_flags |= BUFFER_DELAYED;
    m_remainingDelay = m_startDelay;
    AddBufferRef();
    if (SYSTEM* system = GetSystem())
        system->AddDelayed(this);
}

void BUFFER::CancelDelay()
{
    if (!(m_flags & BUFFER_DELAYED))
        return;
    // The flag also tells whether the delay's reference is held, so a second cancel returns above
    // instead of releasing twice.
    m_flags &= ~BUFFER_DELAYED;
    if (SYSTEM* system = GetSystem())
        system->RemoveDelayed(this);
    ReleaseBufferRef();
}

void BUFFER::UpdateDelay(float frameTime)
{
    if ((m_flags & BUFFER_PAUSED) || !(m_flags & BUFFER_DELAYED))
        return;
    // A delay of 250 ms is stored as 0.25 s; with frames of 0.1 s it goes to 0.15, 0.05 and -0.05,
    // so the sound starts on the third update.
    m_remainingDelay -= frameTime;
    if (m_remainingDelay > 0.0f)
        return;
    m_flags &= ~BUFFER_PLAYING;
    // BUFFER_DELAYED is still set here: a Play that begins with BeginDelay then only clears the
    // mark and does not arm the countdown again.
    Play();
    if (SYSTEM* system = GetSystem())
        system->RemoveDelayed(this);
    ReleaseBufferRef();
}

void BUFFER::Prestart()
{
    // A sound that never loads (its data refused) is waited for at most 10 s.
    constexpr int kMaxWaits = 10000;
    for (int i = 0; !IsLoaded() && i < kMaxWaits; ++i)
        osSleep(1);
    // While the mark is set, a repeated call waits for loading but does not pause and play again.
    if (m_flags & BUFFER_PREPARED)
        return;
    Pause(true);
    Play();
    for (int i = 0; !IsLoaded() && i < kMaxWaits; ++i)
        osSleep(1);
    m_flags |= BUFFER_PREPARED;
}

// ---- the system's base

void SYSTEM::DropBuffer(BUFFER* sound)
{
    if (!ThreadAllowed(this, "snd::SYSTEM::DropBuffer"))
        return;
    // Deletes whatever the reference count is, so the caller must be the last user of the pointer.
    delete sound;
}

BUFFER* SYSTEM::TakePreloaded(dsSTRID eventId, bool take)
{
    for (int32_t i = 0; i < m_preloaded.Count(); ++i) {
        BUFFER* sound = m_preloaded[i].sound;
        if (sound->GetId() != eventId)
            continue;
        if (take) {
            // The last entry fills the gap, so a removal does not keep the list's order.
            m_preloaded[i] = m_preloaded.Last();
            m_preloaded.Pop();
        }
        if (!sound->TestFlags(BUFFER_FINISHED))
            return sound;
        sound->ReleaseBufferRef();
        return nullptr;
    }
    return nullptr;
}

bool SYSTEM::PreloadBuffer(dsSTRID eventId, PLAY_PARAMS* request, dsSTRID owner, BUFFER** out)
{
    BUFFER* sound = nullptr;
    for (int32_t i = 0; i < m_preloaded.Count(); ++i) {
        BUFFER* entry = m_preloaded[i].sound;
        if (entry->GetId() != eventId)
            continue;
        if (!entry->TestFlags(BUFFER_FINISHED)) {
            sound = entry;
        } else {
            m_preloaded[i] = m_preloaded.Last();
            m_preloaded.Pop();
            entry->ReleaseBufferRef();
        }
        break;
    }
    if (!sound) {
        PLAY_PARAMS defaults;
        PLAY_PARAMS* params = request ? request : &defaults;
        // Written into the caller's own request when there is one, which keeps the flag after the
        // call.
        params->mustBeResident = 1;   // a new sound, not a preloaded one handed back
        sound = GetBuffer(eventId, params);
        if (!sound)
            return false;
        m_preloaded.Push({sound, owner});   // keeps GetBuffer's reference
    }
    if (out) {
        sound->AddBufferRef();
        *out = sound;
    }
    return true;
}

void SYSTEM::ReleasePreloaded(dsSTRID owner)
{
    // The index stands still after a removal, since the former last entry now sits there. With
    // owners A, B, A and a release of A, the list shrinks to A, B and then to B, and only then
    // does the index move on.
    for (int32_t i = 0; i < m_preloaded.Count();) {
        if (m_preloaded[i].owner != owner) {
            ++i;
            continue;
        }
        BUFFER* sound = m_preloaded[i].sound;
        m_preloaded[i] = m_preloaded.Last();   // examined next
        m_preloaded.Pop();
        sound->Stop(true);
        sound->ReleaseBufferRef();
    }
}

void SYSTEM::SetListenersCount(int32_t n)
{
    if (n == m_listenerCount)
        return;
    // Stored before the hook runs, and kept even when UpdateListenersCount answers false.
    m_listenerCount = n;
    UpdateListenersCount(n);
}

VOLUME_CONTROL* SYSTEM::FindControl(dsSTRID id)
{
    for (VOLUME_CONTROL& c : m_volumeControls)
        if (c.id == id)
            return &c;
    return nullptr;
}

void SYSTEM::AddVolumeControl(dsSTRID id, float volume, float pitch)
{
    if (VOLUME_CONTROL* c = FindControl(id)) {
        c->volume = volume;
        c->pitch = pitch;
    } else {
        m_volumeControls.Push({id, volume, pitch});
    }
    // Raised even when the stored values were already the same, unlike in the two setters below.
    m_flags |= SYSTEM_VOLUMES_CHANGED;
}

int32_t SYSTEM::FindCategory(dsSTRID id) const
{
    for (int32_t i = 0; i < m_volumeControls.Count(); ++i)
        if (m_volumeControls[i].id == id)
            return i;
    return -1;
}

// != is true when either side is a NaN, so a NaN always counts as a change.
void SYSTEM::SetCategoryVolume(dsSTRID id, float volume)
{
    VOLUME_CONTROL* c = FindControl(id);
    if (c && c->volume != volume) {
        c->volume = volume;
        m_flags |= SYSTEM_VOLUMES_CHANGED;
    }
}

void SYSTEM::SetCategoryPitch(dsSTRID id, float pitch)
{
    VOLUME_CONTROL* c = FindControl(id);
    if (c && c->pitch != pitch) {
        c->pitch = pitch;
        m_flags |= SYSTEM_VOLUMES_CHANGED;
    }
}

float SYSTEM::GetCategoryVolume(dsSTRID id) const
{
    for (const VOLUME_CONTROL& c : m_volumeControls)
        if (c.id == id)
            return c.volume;
    return 0.0f;
}

void SYSTEM::SetControlsWithPrefix(const char* prefix, float volume)
{
    // A null or empty prefix has length 0, and strncmp over 0 characters answers 0, so it matches
    // every control. A prefix "sfx" compares 3 characters and matches "sfx_ui" but not "music".
    const size_t length = prefix ? std::strlen(prefix) : 0;
    for (VOLUME_CONTROL& c : m_volumeControls)
        if (std::strncmp(c.id.GetStr(), prefix ? prefix : "", length) == 0 && c.volume != volume) {
            c.volume = volume;
            m_flags |= SYSTEM_VOLUMES_CHANGED;
        }
}

const VOLUME_CONTROL* SYSTEM::GetControl(dsSTRID id) const
{
    for (const VOLUME_CONTROL& c : m_volumeControls)
        if (c.id == id)
            return &c;
    return nullptr;
}

float SYSTEM::GetControlPitch(dsSTRID id) const
{
    for (const VOLUME_CONTROL& c : m_volumeControls)
        if (c.id == id)
            return c.pitch;
    return 0.0f;
}

void SYSTEM::RemoveDelayed(BUFFER* sound)
{
    for (int32_t i = 0; i < m_delayed.Count(); ++i)
        if (m_delayed[i] == sound) {
            m_delayed.Erase(i);
            return;
        }
}

void SYSTEM::UpdateDelayed(float frameTime)
{
    dsVECTOR<BUFFER*> delayed(m_delayed);
    for (BUFFER* sound : delayed)
        sound->Update(frameTime);
}

}   // namespace snd
