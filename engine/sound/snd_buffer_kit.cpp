// A sound of the kit-backed sound system: one sound info bound to one
// playable event of the audio kit.
#include <cmath>

#include "engine/os/os_stand_in.h"
#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

bool Allowed(const SYSTEM_KIT* system, const char* operation) { return !system || ThreadAllowed(system, operation); }

pltVEC3 Vec(const float* v) { return v ? pltVEC3{v[0], v[1], v[2]} : pltVEC3{}; }

}   // namespace

BUFFER_KIT::~BUFFER_KIT()
{
    CancelDelay();
    Term();
    if (m_system)
        m_system->Unlink(this);
}

TVX_STAND_IN("snd::BUFFER_KIT::Init",
             "the sound's kit event: a sound that cannot have an event fails (no virtual sounds), the user "
             "properties and the quiet-category refusal are not read");
bool BUFFER_KIT::Init(int32_t infoIndex, const PLAY_PARAMS* params)
{
    const INFO& info = m_system->m_infos[infoIndex];
    m_info = infoIndex;
    m_id = info.id;
    pltAUDIO_EVENT* templ = nullptr;
    if (info.group->GetEventByIndex(info.eventIndex, pltAUDIO_EVENT_INFOONLY, &templ) != pltAUDIO_OK)
        return false;
    int mode = 0;
    if (templ->GetPropertyByIndex(pltAUDIO_PROPERTY_MODE, &mode) == pltAUDIO_OK && mode == 3)
        m_flags |= BUFFER_3D;
    if (info.length == -1)
        m_flags |= BUFFER_LOOPING;
    pltAUDIO_EVENT_CATEGORY* category = nullptr;
    if (templ->GetCategory(&category) != pltAUDIO_OK || !category)
        return false;
    m_category = dsSTRID(category->Name().c_str());
    if (!info.bank || !(info.bank->inMemory || info.bank->autoload))
        m_flags |= BUFFER_STREAMED;
    for (int i = 0; i < 3; ++i)
        m_position[i] = params->position[i];
    // The event: its data is used from now on.
    m_system->MemMarkUsed(infoIndex);
    m_memUsed = true;
    const unsigned fetch = params->blocking ? pltAUDIO_EVENT_DEFAULT : pltAUDIO_EVENT_NONBLOCKING;
    if (info.group->GetEventByIndex(info.eventIndex, fetch, &m_event) != pltAUDIO_OK || !m_event) {
        m_event = nullptr;
        m_system->MemMarkUnused(infoIndex);
        m_memUsed = false;
        return false;
    }
    m_event->SetCallback(DefaultCallback, this);
    if (params->timeOffset > 0) {
        const float offset = float(params->timeOffset) * 0.001f;
        m_event->SetPropertyByIndex(pltAUDIO_PROPERTY_TIME_OFFSET, &offset);
    }
    const pltVEC3 position = Vec(m_position);
    const pltVEC3 still;
    m_event->Set3DAttributes(&position, &still);
    m_listenerCount = params->listenerCount < 0 ? 0 : params->listenerCount > 2 ? 2 : params->listenerCount;
    for (int i = 0; i < m_listenerCount; ++i)
        m_listeners[i] = params->listeners[i];
    ++m_system->m_realStartsThisFrame;
    m_flags |= BUFFER_REAL;
    ++m_system->m_realVoices;
    if (m_flags & BUFFER_STREAMED)
        ++m_system->m_realStreamedVoices;
    return true;
}

pltAUDIO_RESULT BUFFER_KIT::DefaultCallback(pltAUDIO_EVENT* event, int type, void*, void*, void* userData)
{
    auto* sound = static_cast<BUFFER_KIT*>(userData);
    if (!sound || !Allowed(sound->m_system, "snd::BUFFER_KIT::DefaultCallback"))
        return pltAUDIO_ERR_INTERNAL;
    if ((type == pltAUDIO_CALLBACK_STOLEN || type == pltAUDIO_CALLBACK_FINISHED) && event == sound->m_event)
        sound->Finish();
    return pltAUDIO_OK;
}

void BUFFER_KIT::Finish()
{
    // The kit has taken the playback back: it may go to another sound.
    m_event = nullptr;
    CancelDelay();
    m_flags &= ~(BUFFER_PLAYING | BUFFER_PAUSED | BUFFER_PLAY_REQUESTED | BUFFER_PREPARED);
    m_flags |= BUFFER_FINISHED;
    if (m_flags & BUFFER_REAL) {
        m_flags &= ~BUFFER_REAL;
        if (m_system) {
            --m_system->m_realVoices;
            if (m_flags & BUFFER_STREAMED)
                --m_system->m_realStreamedVoices;
        }
    }
    if (m_memUsed && m_system) {
        m_memUsed = false;
        m_system->MemMarkUnused(m_info);
    }
}

void BUFFER_KIT::Play()
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::Play") || (m_flags & BUFFER_FINISHED))
        return;
    BeginDelay();
    if (!(m_flags & (BUFFER_DELAYED | BUFFER_VIRTUAL))) {
        if (m_flags & BUFFER_PREPARED) {
            m_flags &= ~BUFFER_PREPARED;
            Pause(false);
            return;
        }
        m_flags &= ~BUFFER_PLAYING;
        if (!m_event || m_event->Start() != pltAUDIO_OK) {
            Finish();
            return;
        }
    }
    m_flags |= BUFFER_PLAYING | BUFFER_PLAY_REQUESTED;
}

void BUFFER_KIT::Pause(bool pause)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::Pause") || (m_flags & BUFFER_FINISHED))
        return;
    if (m_event)
        m_event->SetPaused(pause);
    if (pause && (m_flags & BUFFER_PREPARED))
        m_flags &= ~BUFFER_PREPARED;
    else if (pause)
        m_flags |= BUFFER_PAUSED;
    else
        m_flags &= ~BUFFER_PAUSED;
}

void BUFFER_KIT::Stop(bool)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::Stop"))
        return;
    CancelDelay();
    // The kit ends an event at once; its finish callback completes the sound.
    if (m_event)
        m_event->Stop(true);
    if (!(m_flags & BUFFER_FINISHED))
        Finish();
}

bool BUFFER_KIT::Set3DPanLevel(float level)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::Set3DPanLevel") || !m_event)
        return false;
    return m_event->SetPropertyByIndex(pltAUDIO_PROPERTY_3D_PAN_LEVEL, &level) == pltAUDIO_OK;
}

bool BUFFER_KIT::KeyOff()
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::KeyOff") || !m_event)
        return false;
    return m_event->KeyOff() == pltAUDIO_OK;
}

bool BUFFER_KIT::SetRPCParameter(const char* name, float value)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::SetRPCParameter") || !m_event)
        return false;
    pltAUDIO_EVENT_PARAMETER* parameter = nullptr;
    return m_event->GetParameter(name, &parameter) == pltAUDIO_OK && parameter->SetValue(value) == pltAUDIO_OK;
}

float BUFFER_KIT::GetMinDistance()
{
    float distance = -1.0f;
    if (!m_event || m_event->GetPropertyByIndex(pltAUDIO_PROPERTY_3D_MIN_DISTANCE, &distance) != pltAUDIO_OK)
        return -1.0f;
    return distance;
}

bool BUFFER_KIT::IsStarving()
{
    unsigned state = 0;
    if (!(m_flags & BUFFER_PLAYING) || !m_event || m_event->GetState(&state) != pltAUDIO_OK)
        return false;
    return (state & pltAUDIO_STATE_STARVING) != 0;
}

bool BUFFER_KIT::IsLoaded()
{
    unsigned state = 0;
    if (!m_event || m_event->GetState(&state) != pltAUDIO_OK)
        return true;
    return !(state & pltAUDIO_STATE_LOADING);
}

int32_t BUFFER_KIT::GetTime()
{
    int length = 0;
    if (!Allowed(m_system, "snd::BUFFER_KIT::GetTime") || !m_event || (m_flags & BUFFER_FINISHED) ||
        m_event->GetInfo(&length, nullptr, nullptr) != pltAUDIO_OK)
        return 1;
    return length;
}

TVX_STAND_IN("snd::BUFFER_KIT::GetCurTime", "the playing position in ms: the kit does not report it yet");
int32_t BUFFER_KIT::GetCurTime() { return 1; }

float BUFFER_KIT::GetVolume()
{
    float volume = 0.0f;
    if (Allowed(m_system, "snd::BUFFER_KIT::GetVolume") && m_event)
        m_event->GetVolume(&volume);
    return volume;
}

float BUFFER_KIT::GetPitch()
{
    float pitch = 0.0f;
    if (Allowed(m_system, "snd::BUFFER_KIT::GetPitch") && m_event)
        m_event->GetPitch(&pitch);
    return pitch;
}

void BUFFER_KIT::SetVolume(float volume)
{
    if (Allowed(m_system, "snd::BUFFER_KIT::SetVolume") && m_event)
        m_event->SetVolume(volume);
}

void BUFFER_KIT::SetPitch(float pitch)
{
    if (Allowed(m_system, "snd::BUFFER_KIT::SetPitch") && m_event)
        m_event->SetPitch(pitch);
}

bool BUFFER_KIT::SetOcclusion(float direct, float reverb)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::SetOcclusion") || !(m_flags & BUFFER_REAL) || !m_event)
        return false;
    if (!std::isfinite(direct) || std::fabs(direct) > 4000000.0f || !std::isfinite(reverb))
        return false;
    if (m_event->Set3DOcclusion(direct, reverb) != pltAUDIO_OK) {
        Stop(true);
        return false;
    }
    return true;
}

int BUFFER_KIT::GetOcclusion(float* direct, float* reverb)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::GetOcclusion"))
        return pltAUDIO_ERR_INVALID_PARAM;
    if (!m_event)
        return BUFFER::GetOcclusion(direct, reverb);
    return m_event->Get3DOcclusion(direct, reverb);
}

void BUFFER_KIT::SetPosVel(const float* position, const float* velocity)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::SetPosVel"))
        return;
    for (int i = 0; i < 3; ++i) {
        if (position)
            m_position[i] = position[i];
        if (velocity)
            m_velocity[i] = velocity[i];
    }
    if (m_event) {
        const pltVEC3 p = Vec(m_position);
        const pltVEC3 v = Vec(m_velocity);
        m_event->Set3DAttributes(&p, &v);
    }
}

void BUFFER_KIT::GetPosVel(float* position, float* velocity)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::GetPosVel"))
        return;
    for (int i = 0; i < 3; ++i) {
        if (position)
            position[i] = m_position[i];
        if (velocity)
            velocity[i] = m_velocity[i];
    }
}

void BUFFER_KIT::Update(float frameTime)
{
    if (Allowed(m_system, "snd::BUFFER_KIT::Update"))
        UpdateDelay(frameTime);
}

void BUFFER_KIT::Term()
{
    if (m_event && !(m_flags & BUFFER_FINISHED))
        m_event->Stop(false);
    if (!(m_flags & BUFFER_FINISHED) && (m_memUsed || (m_flags & BUFFER_REAL)))
        Finish();
    m_event = nullptr;
    m_flags = 0;
}

}   // namespace snd
