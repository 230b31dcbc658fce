// A sound of the kit-backed sound system: one sound info bound to one
// playable event of the audio kit.
#include <cmath>

#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

// A sound without a system passes the thread check, so callers still test m_system before they use
// it.
bool Allowed(const SYSTEM_KIT* system, const char* operation) { return !system || ThreadAllowed(system, operation); }

pltVEC3 Vec(const float* v) { return v ? pltVEC3{v[0], v[1], v[2]} : pltVEC3{}; }

}   // namespace

// Term runs while m_system is still set, because Finish gives back the voice counts and the memory
// mark through it. The system's lists let go of the sound last.
BUFFER_KIT::~BUFFER_KIT()
{
    CancelDelay();
    Term();
    if (m_system) {
        m_system->RemoveVirtual(this);
        m_system->Unlink(this);
    }
}

namespace {

// A user property of the event, when it has it.
bool UserProperty(const pltAUDIO_EVENT* event, const char* name, int* value)
{
    return event->GetUserProperty(name, value) == pltAUDIO_OK;
}

// Rejects NaN and infinity in each component. The pointer itself is not checked, so it must not be
// null.
bool ValidVector(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A start is refused once more than this many sounds became real in the
// frame (the 26th).
constexpr int32_t kMaxRealStarts = 24;
// The fastest a sound moves for the kit's Doppler shift (units a second).
constexpr float kMaxSpeed = 85.0f;

}   // namespace

// Returns true only when the sound holds a real playback. False covers two outcomes: a refusal,
// and a looping sound that goes on without a voice, which is told apart by BUFFER_VIRTUAL. The
// order matters: the checks on the info-only event come first, so a refused sound never marks
// memory or takes a playback.
bool BUFFER_KIT::Init(int32_t infoIndex, const PLAY_PARAMS* params)
{
    // 1.
    const INFO& info = m_system->m_infos[infoIndex];
    m_info = infoIndex;
    m_id = info.id;
    // The position is needed before the event is opened: OpenEventInfo places the event there and
    // the virtualising test below depends on it.
    for (int i = 0; i < 3; ++i)
        m_position[i] = params->position[i];
    // 2.
    if (!OpenEventInfo(info)) {
        m_event = nullptr;
        return false;
    }
    // 3. A 3D sound too quiet (or past the frame's starts) starts virtual
    // when it loops, else not at all.
    if ((m_flags & BUFFER_3D) && !params->mustBeResident) {
        // At this point m_event is still the info-only event from OpenEventInfo. It is dropped on
        // both paths below, before a playable one is fetched.
        UpdatePosVel(m_event);
        if (m_system->ShouldVirtualize(this, true)) {
            m_event = nullptr;
            if (m_flags & BUFFER_LOOPING) {
                m_flags |= BUFFER_VIRTUAL;
                m_audibility = m_system->ComputeAudibility(this).audibility;
                CopyListeners(params);
            }
            return false;
        }
    }
    // 4.
    m_event = nullptr;
    m_startTime = m_system->Now();
    if (!AcquireEvent(info, params))
        return false;
    // 5.
    if (m_system->m_realStartsThisFrame > kMaxRealStarts) {
        // The callback goes first, so that this stop cannot reach DefaultCallback and finish a
        // sound that never counted as real. Clearing m_memUsed along with the mark keeps a later
        // Finish from giving the memory back twice.
        m_event->SetCallback(nullptr, nullptr);
        m_event->Stop(true);
        m_event = nullptr;
        m_memUsed = false;
        m_system->MemMarkUnused(infoIndex);
        return false;
    }
    // 6.
    ++m_system->m_realStartsThisFrame;
    // BUFFER_REAL and the voice counters change together; Finish takes them down again only while
    // the flag is set.
    m_flags |= BUFFER_REAL;
    ++m_system->m_realVoices;
    if (m_flags & BUFFER_STREAMED)
        ++m_system->m_realStreamedVoices;
    return true;
}

// Fills the flags, the category and the minimum distance from the info-only event, without taking
// a playback. False means the sound must not start. Later steps read flags set by earlier ones, so
// the order counts: the quiet-category test needs the looping, no-fail and voice-over flags.
bool BUFFER_KIT::OpenEventInfo(const INFO& info)
{
    pltAUDIO_EVENT* templ = nullptr;
    if (info.group->GetEventByIndex(info.eventIndex, pltAUDIO_EVENT_INFOONLY, &templ) != pltAUDIO_OK || !templ)
        return false;
    m_event = templ;
    if (info.flags & INFO_VOICE_OVER)
        m_flags |= BUFFER_VOICE_OVER;
    int mode = 0;
    if (templ->GetPropertyByIndex(pltAUDIO_PROPERTY_MODE, &mode) == pltAUDIO_OK && mode == 3)
        m_flags |= BUFFER_3D;
    if (info.length == -1)
        m_flags |= BUFFER_LOOPING;
    // "forceloop" can only add looping: 1 sets the flag, while 0 and -1 leave a loop found from
    // the length of -1 as it is.
    int value = 0;
    if (UserProperty(templ, "forceloop", &value) && value != 0 && value != -1)
        m_flags |= BUFFER_LOOPING;
    if (UserProperty(templ, "slp", &value)) {
        if (value == 1)
            m_flags |= BUFFER_KEY_OFF_STOP;
        else if (value == 2)
            m_flags |= BUFFER_KEY_OFF_END;
    }
    if (UserProperty(templ, "prior", &value)) {
        // The two priority flags exclude each other: 1 sets high and clears low, 0 sets low and
        // clears high, and another value such as 2 clears both. Without the property both keep
        // their state.
        m_flags = value == 1 ? (m_flags | BUFFER_HIGH_PRIORITY) : (m_flags & ~BUFFER_HIGH_PRIORITY);
        m_flags = value == 0 ? (m_flags | BUFFER_LOW_PRIORITY) : (m_flags & ~BUFFER_LOW_PRIORITY);
    }
    // Having the property is enough here; its value is not looked at, so "nfail" of 0 also sets
    // the flag.
    if (UserProperty(templ, "nfail", &value))
        m_flags |= BUFFER_NO_FAIL;
    int positionMode = 0;
    if (templ->GetPropertyByIndex(pltAUDIO_PROPERTY_3D_POSITION, &positionMode) == pltAUDIO_OK && positionMode == 1)
        m_flags |= BUFFER_HEAD_RELATIVE;
    else
        m_flags &= ~BUFFER_HEAD_RELATIVE;
    pltAUDIO_EVENT_CATEGORY* category = nullptr;
    if (templ->GetCategory(&category) != pltAUDIO_OK || !category)
        return false;
    // The name is kept as a copy because the muted test looks the category up by text. That test
    // also answers true for a name it has no record of.
    m_categoryName = category->Name();
    // A one-shot of a quiet category is refused while the cinematics ask.
    if (!(m_flags & BUFFER_LOOPING) && !(m_flags & BUFFER_NO_FAIL) && m_system->TestFlags(SYSTEM_REFUSE_QUIET) &&
        !(m_flags & BUFFER_VOICE_OVER) && m_system->IsCategoryMuted(m_categoryName.c_str()))
        return false;
    // A position with NaN or infinity is left out rather than refused, but a finite one the kit
    // rejects ends the start.
    if (m_flags & BUFFER_3D) {
        if (ValidVector(m_position)) {
            const pltVEC3 position = Vec(m_position);
            if (templ->Set3DAttributes(&position, nullptr) != pltAUDIO_OK)
                return false;
        }
        templ->GetPropertyByIndex(pltAUDIO_PROPERTY_3D_MIN_DISTANCE, &m_minDistance);
    }
    if (UserProperty(templ, "nvel", &value))
        m_flags |= BUFFER_NO_VELOCITY;
    // Only the categories a volume control covers play.
    m_category = SYSTEM_KIT::CategoryIdOf(category);
    if (m_category == dsSTRID("master") || m_category == dsSTRID("unknown"))
        return false;
    if (!info.bank || !(info.bank->inMemory || info.bank->autoload))
        m_flags |= BUFFER_STREAMED;
    return true;
}

bool BUFFER_KIT::AcquireEvent(const INFO& info, const PLAY_PARAMS* params)
{
    // The info is marked as used before the fetch, and m_memUsed records that one mark is owed.
    // Every way out that fails must clear both.
    m_system->MemMarkUsed(m_info);
    m_memUsed = true;
    // A non-blocking fetch can hand back an event that is still loading; IsLoaded reports when
    // that is over.
    const unsigned fetch = params->blocking ? pltAUDIO_EVENT_DEFAULT : pltAUDIO_EVENT_NONBLOCKING;
    const pltAUDIO_RESULT r = info.group->GetEventByIndex(info.eventIndex, fetch, &m_event);
    if (r != pltAUDIO_OK || !m_event) {
        // No playback left: a looping sound goes on virtually.
        if (r == pltAUDIO_ERR_EVENT_FAILED && (m_flags & BUFFER_LOOPING)) {
            m_flags |= BUFFER_VIRTUAL;
            CopyListeners(params);
        }
        m_event = nullptr;
        m_memUsed = false;
        m_system->MemMarkUnused(m_info);
        return false;
    }
    m_param00 = nullptr;
    if (m_event->GetParameter("param00", &m_param00) != pltAUDIO_OK)
        m_param00 = nullptr;
    // The callback must be in place before Play starts the event, or the start of the first sample
    // would go unheard. Sounds with a key-off flag get the variant that runs param00 at a fixed
    // speed during their loop.
    m_event->SetCallback(
        (m_flags & (BUFFER_KEY_OFF_STOP | BUFFER_KEY_OFF_END)) ? StartLoopStopCallback : DefaultCallback, this);
    if (params->timeOffset > 0) {
        // The request counts in thousandths and the kit property takes the whole unit: 1500
        // becomes 1.5.
        const float offset = float(params->timeOffset) * 0.001f;
        m_event->SetPropertyByIndex(pltAUDIO_PROPERTY_TIME_OFFSET, &offset);
    }
    if (m_flags & BUFFER_3D)
        UpdatePosVel(m_event);
    CopyListeners(params);
    return true;
}

void BUFFER_KIT::CopyListeners(const PLAY_PARAMS* params)
{
    // The count is clamped to 0 to 2, so -1 copies nothing and 5 copies the first two. A count of
    // 0 also turns off this sound's notices.
    m_listenerCount = params->listenerCount < 0 ? 0 : params->listenerCount > 2 ? 2 : params->listenerCount;
    for (int i = 0; i < m_listenerCount; ++i)
        m_listeners[i] = params->listeners[i];
}

void BUFFER_KIT::UpdatePosVel(pltAUDIO_EVENT* event)
{
    if (!event || !ValidVector(m_position) || !ValidVector(m_velocity))
        return;
    const pltVEC3 p = Vec(m_position);
    const pltVEC3 v = Vec(m_velocity);
    // When the kit refuses the attributes, a one-shot that owns this event is stopped at once.
    // Loops, info-only events and a handle that has already gone stale are left alone.
    const pltAUDIO_RESULT r = event->Set3DAttributes(&p, &v);
    if (r != pltAUDIO_OK && r != pltAUDIO_ERR_INVALID_HANDLE && !(m_flags & BUFFER_LOOPING) && event == m_event &&
        !event->IsInfoOnly())
        Stop(true);
}

void BUFFER_KIT::NotifyStop()
{
    // Kind 1 is the stop notice, the one SubtitleListener answers by hiding the subtitle. Callers
    // queue it before the sound is marked finished, and check BUFFER_FINISHED so that it goes out
    // once.
    if (m_system && m_listenerCount > 0)
        m_system->QueueNotification(this, 1, "", 0);
}

// Turns the kit's events into state changes of the sound passed as user data. A stolen 3D loop
// becomes virtual; another stolen or finished playback ends the sound. The start of a sample
// queues the kind 0 notice and sets the speed of param00: a one-shot sample of 850 ms gets 1000 /
// (850 + 150) = 1.0, one of 1850 ms gets 0.5.
pltAUDIO_RESULT BUFFER_KIT::DefaultCallback(pltAUDIO_EVENT* event, int type, void*, void* param2, void* userData)
{
    auto* sound = static_cast<BUFFER_KIT*>(userData);
    if (!sound || !Allowed(sound->m_system, "snd::BUFFER_KIT::DefaultCallback"))
        return pltAUDIO_ERR_INTERNAL;
    // Comparing the event keeps a late callback of a playback this sound has given up from
    // changing it. Without BUFFER_PLAYING and BUFFER_REAL the sound neither turns virtual nor
    // queues a stop notice.
    const bool own = event == sound->m_event && sound->TestFlags(BUFFER_PLAYING) && sound->TestFlags(BUFFER_REAL);
    if (type == pltAUDIO_CALLBACK_STOLEN && own && sound->TestFlags(BUFFER_LOOPING) && sound->TestFlags(BUFFER_3D) &&
        sound->m_system) {
        // A newer playback took the voice: the loop goes on virtually.
        sound->m_event = nullptr;
        sound->m_param00 = nullptr;
        sound->LoseVoice();
        sound->m_flags |= BUFFER_VIRTUAL;
        sound->m_system->AddVirtual(sound);
    } else if ((type == pltAUDIO_CALLBACK_STOLEN || type == pltAUDIO_CALLBACK_FINISHED) && event == sound->m_event) {
        // The kit has taken the playback back: it may go to another sound.
        if (own && !sound->TestFlags(BUFFER_FINISHED))
            sound->NotifyStop();
        sound->Finish();
    } else if (type == pltAUDIO_CALLBACK_SOUNDDEF_START && param2) {
        const auto* def = static_cast<const pltAUDIO_SOUNDDEF_INFO*>(param2);
        if (sound->m_system && sound->m_listenerCount > 0)
            sound->m_system->QueueNotification(sound, 0, def->name, def->lengthMs);
        // param00 runs through its range over the sample (plus a margin);
        // a looping sample holds it.
        if (sound->m_param00 && !sound->TestFlags(BUFFER_NO_VELOCITY))
            sound->m_param00->SetVelocity(def->looping ? 0.0f : 1000.0f / float(def->lengthMs + 150));
    }
    return pltAUDIO_OK;
}

// Handles only the start of a looping sample, where param00 advances at 1.0 instead of being held.
// Everything else, including stolen and finished playbacks, is passed on to DefaultCallback.
pltAUDIO_RESULT BUFFER_KIT::StartLoopStopCallback(pltAUDIO_EVENT* event, int type, void* param1, void* param2,
                                                  void* userData)
{
    auto* sound = static_cast<BUFFER_KIT*>(userData);
    const auto* def = static_cast<const pltAUDIO_SOUNDDEF_INFO*>(param2);
    if (type == pltAUDIO_CALLBACK_SOUNDDEF_START && def && def->looping && sound) {
        if (!Allowed(sound->m_system, "snd::BUFFER_KIT::StartLoopStopCallback"))
            return pltAUDIO_ERR_INTERNAL;
        if (sound->m_param00)
            sound->m_param00->SetVelocity(1.0f);
        return pltAUDIO_OK;
    }
    return DefaultCallback(event, type, param1, param2, userData);
}

// May run twice for one sound, from a kit callback and again from Stop or Term. BUFFER_REAL and
// m_memUsed guard the counters and the memory mark, so each is given back once. It queues no
// notice; that is up to the caller.
void BUFFER_KIT::Finish()
{
    // The kit has taken the playback back: it may go to another sound.
    m_event = nullptr;
    m_param00 = nullptr;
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
    // The delay comes first because its outcome decides the rest: a delayed or virtual sound skips
    // the kit and is only flagged as playing and requested.
    BeginDelay();
    if (!(m_flags & (BUFFER_DELAYED | BUFFER_VIRTUAL))) {
        // A prepared sound already has its playback waiting in pause, so lifting the pause
        // replaces Start. The start notice is queued here with an empty name and length 0.
        if (m_flags & BUFFER_PREPARED) {
            m_flags &= ~BUFFER_PREPARED;
            Pause(false);
            if (m_system && m_listenerCount > 0)
                m_system->QueueNotification(this, 0, "", 0);
            return;
        }
        // With BUFFER_PLAYING cleared, a stolen or finished callback raised inside Start queues no
        // stop notice and does not turn the sound virtual. The flag comes back only after Start
        // has succeeded.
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
    // Pausing a prepared sound only takes away BUFFER_PREPARED, so the next Play goes through
    // Start instead of just lifting the pause.
    if (pause && (m_flags & BUFFER_PREPARED))
        m_flags &= ~BUFFER_PREPARED;
    else if (pause)
        m_flags |= BUFFER_PAUSED;
    else
        m_flags &= ~BUFFER_PAUSED;
}

// Ends the sound at once, or lets it fade or play out its release. In the second case it returns
// with BUFFER_PLAYING still set, and the kit's finished callback completes the work through
// DefaultCallback. A sound that is not playing only loses its pending delay.
void BUFFER_KIT::Stop(bool immediate)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::Stop"))
        return;
    // 1, 2.
    CancelDelay();
    if (!(m_flags & BUFFER_PLAYING))
        return;
    // 3. (A virtual sound has no event to stop.)
    if (m_flags & BUFFER_VIRTUAL) {
        if (!(m_flags & BUFFER_FINISHED))
            NotifyStop();
        // A virtual sound holds no voice, so it is closed by hand here rather than through Finish,
        // and then leaves the system's virtual list.
        m_flags &= ~(BUFFER_PLAYING | BUFFER_PAUSED | BUFFER_VIRTUAL);
        m_flags |= BUFFER_FINISHED;
        if (m_system)
            m_system->RemoveVirtual(this);
        return;
    }
    // 4. A paused sound cannot fade: it stops at once. A key-off sound
    // first leaves its sustain loop; "slp" 1 then plays its release out.
    if (m_flags & BUFFER_PAUSED) {
        m_flags &= ~BUFFER_PAUSED;
        immediate = true;
    } else if (!immediate) {
        // Without the loop flag, a voice stolen during the fade ends the sound; DefaultCallback
        // would otherwise bring the loop back as a virtual one. With "slp" 1 a successful KeyOff
        // returns here and the release plays on, while with "slp" 2 the code goes on to the kit's
        // own stop.
        m_flags &= ~BUFFER_LOOPING;
        if ((m_flags & (BUFFER_KEY_OFF_STOP | BUFFER_KEY_OFF_END)) && KeyOff() && !(m_flags & BUFFER_KEY_OFF_END))
            return;
    }
    // 5. The kit's finish callback may complete the sound meanwhile.
    if (!(m_flags & BUFFER_FINISHED)) {
        if (m_event)
            m_event->Stop(immediate);
        // If the event still reports playing after a soft stop, it is fading and the callback will
        // finish it. If not, no fade is to be waited for, and the stop is forced below.
        unsigned state = 0;
        if (!immediate && m_event && m_event->GetState(&state) == pltAUDIO_OK && (state & pltAUDIO_STATE_PLAYING))
            return;
        if (m_event)
            m_event->Stop(true);
        // Tested again because the forced stop can run the callback, which has then already queued
        // the notice and called Finish.
        if (!(m_flags & BUFFER_FINISHED)) {
            NotifyStop();
            Finish();
        }
    }
    // 6.
    m_flags &= ~BUFFER_PLAYING;
}

bool BUFFER_KIT::Set3DPanLevel(float level)
{
    if (!Allowed(m_system, "snd::BUFFER_KIT::Set3DPanLevel"))
        return false;
    // The level is stored even when there is no real voice to apply it to. A virtual sound then
    // reports success, a finished or otherwise silent one false.
    m_panLevel = level;
    m_hasPanLevel = true;
    if (!(m_flags & BUFFER_REAL) || (m_flags & BUFFER_FINISHED) || !m_event)
        return (m_flags & BUFFER_VIRTUAL) != 0;
    if (!std::isfinite(level))
        return false;
    return m_event->SetPropertyByIndex(pltAUDIO_PROPERTY_3D_PAN_LEVEL, &level) == pltAUDIO_OK;
}

// True only when the kit accepted the key-off. Stop relies on this: after a false it goes on to an
// ordinary stop.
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

float BUFFER_KIT::GetMinDistance() { return m_minDistance; }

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
    // Without an event, or when its state cannot be read, the answer is true, so a caller that
    // polls does not wait for a load that will never end.
    if (!m_event || m_event->GetState(&state) != pltAUDIO_OK)
        return true;
    return !(state & pltAUDIO_STATE_LOADING);
}

int32_t BUFFER_KIT::GetTime()
{
    int length = 0;
    // The fallback is 1, not 0, as in GetCurTime, so a result of 1 can also mean that there was
    // nothing to ask.
    if (!Allowed(m_system, "snd::BUFFER_KIT::GetTime") || !m_event || (m_flags & BUFFER_FINISHED) ||
        m_event->GetInfo(&length, nullptr, nullptr) != pltAUDIO_OK)
        return 1;
    return length;
}

int32_t BUFFER_KIT::GetCurTime()
{
    int position = 0;
    if (!Allowed(m_system, "snd::BUFFER_KIT::GetCurTime") || !m_event || (m_flags & BUFFER_FINISHED) ||
        m_event->GetPosition(&position) != pltAUDIO_OK)
        return 1;
    return position;
}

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
    // Only the direct value has a size limit; the reverb value just has to be finite. Values
    // turned away here leave the sound playing, whereas a refusal by the kit below stops it at
    // once.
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

// A null pointer keeps the stored vector, so position and velocity can be set separately. Both are
// stored even for a virtual or waiting sound; only a real, playing, unfinished 3D sound passes
// them to the kit.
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
    const uint32_t live = BUFFER_REAL | BUFFER_PLAYING | BUFFER_3D;
    if ((m_flags & live) != live || (m_flags & BUFFER_FINISHED) || !ValidVector(m_position) || !ValidVector(m_velocity))
        return;
    // The squares are compared first, so the root is taken only when needed. Scaling keeps the
    // direction: (0, 170, 0) gives 28900 against 7225, a scale of 0.5 and (0, 85, 0). The
    // shortened velocity is what GetPosVel returns afterwards.
    const float speed2 = m_velocity[0] * m_velocity[0] + m_velocity[1] * m_velocity[1] + m_velocity[2] * m_velocity[2];
    if (speed2 > kMaxSpeed * kMaxSpeed) {
        const float scale = kMaxSpeed / std::sqrt(speed2);
        for (float& v : m_velocity)
            v *= scale;
    }
    UpdatePosVel(m_event);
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

// Lets go of the playback and leaves the flags at 0. A second call, such as the destructor's, then
// finds nothing to undo.
void BUFFER_KIT::Term()
{
    // The kit's finish callback is not heard: a sound going away queues no
    // notice that would outlive it.
    if (m_event && !(m_flags & BUFFER_FINISHED)) {
        m_event->SetCallback(nullptr, nullptr);
        m_event->Stop(false);
    }
    // With the callback removed, nobody else will give back the voice count and the memory mark,
    // so Finish does it here. The flags must still be intact for that, which is why they are
    // cleared last.
    if (!(m_flags & BUFFER_FINISHED) && (m_memUsed || (m_flags & BUFFER_REAL)))
        Finish();
    m_event = nullptr;
    m_flags = 0;
}

}   // namespace snd
