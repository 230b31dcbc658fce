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
    m_flags &= ~BUFFER_DELAYED;
    if (SYSTEM* system = GetSystem())
        system->RemoveDelayed(this);
    ReleaseBufferRef();
}

void BUFFER::UpdateDelay(float frameTime)
{
    if ((m_flags & BUFFER_PAUSED) || !(m_flags & BUFFER_DELAYED))
        return;
    m_remainingDelay -= frameTime;
    if (m_remainingDelay > 0.0f)
        return;
    m_flags &= ~BUFFER_PLAYING;
    Play();
    if (SYSTEM* system = GetSystem())
        system->RemoveDelayed(this);
    ReleaseBufferRef();
}

void BUFFER::PreparePaused()
{
    // A sound that never loads (its data refused) is waited for at most 10 s.
    constexpr int kMaxWaits = 10000;
    for (int i = 0; !IsLoaded() && i < kMaxWaits; ++i)
        osSleep(1);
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
    delete sound;
}

BUFFER* SYSTEM::TakePreparedBuffer(dsSTRID id, bool remove)
{
    for (int32_t i = 0; i < m_prepared.Count(); ++i) {
        BUFFER* sound = m_prepared[i].sound;
        if (sound->GetId() != id)
            continue;
        if (remove) {
            m_prepared[i] = m_prepared.Last();
            m_prepared.Pop();
        }
        if (!sound->TestFlags(BUFFER_FINISHED))
            return sound;
        sound->ReleaseBufferRef();
        return nullptr;
    }
    return nullptr;
}

void SYSTEM::SetListenersCount(int32_t n)
{
    if (n == m_listenerCount)
        return;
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
    m_flags |= SYSTEM_VOLUMES_CHANGED;
}

void SYSTEM::SetControlVolume(dsSTRID id, float volume)
{
    VOLUME_CONTROL* c = FindControl(id);
    if (c && c->volume != volume) {
        c->volume = volume;
        m_flags |= SYSTEM_VOLUMES_CHANGED;
    }
}

void SYSTEM::SetControlPitch(dsSTRID id, float pitch)
{
    VOLUME_CONTROL* c = FindControl(id);
    if (c && c->pitch != pitch) {
        c->pitch = pitch;
        m_flags |= SYSTEM_VOLUMES_CHANGED;
    }
}

float SYSTEM::GetControlVolume(dsSTRID id) const
{
    for (const VOLUME_CONTROL& c : m_volumeControls)
        if (c.id == id)
            return c.volume;
    return 0.0f;
}

void SYSTEM::SetControlsWithPrefix(const char* prefix, float volume)
{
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
