// Virtual voices: every 3D sound is rated by its audibility at the nearest
// listener; quiet or excess sounds keep playing without a kit event
// (virtual) and get one again once audible. Repeated starts within 80 ms
// play once unless the new one is closer.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/sound/snd_system_kit.h"
#include "engine/sound/snd_tables.h"

namespace snd {

namespace {

// The pass runs at most this often (ms).
constexpr uint64_t kVirtualPeriod = 50;
// A virtual sound is turned real no sooner than this after its last start.
constexpr uint64_t kRealAgain = 1500;
// A repeated start within this is refused unless closer.
constexpr uint64_t kRepeatWindow = 80;
// Once more than this many sounds became real in the frame, ordinary 3D
// sounds start virtual (the 18th).
constexpr int32_t kFrameStarts = 16;
// Real streamed low-priority voices.
constexpr int32_t kStreamedVoices = 12;

float Distance2(const float* p, const pltVEC3& q)
{
    const float dx = p[0] - q.x, dy = p[1] - q.y, dz = p[2] - q.z;
    return dx * dx + dy * dy + dz * dz;
}

}   // namespace

AUDIBILITY SYSTEM_KIT::ComputeAudibility(BUFFER_KIT* sound)
{
    AUDIBILITY record;
    // 1. The nearest listener.
    const pltAUDIO_SYSTEM* kit = m_eventSystem->GetSystemObject();
    int kitListeners = 0;
    kit->GetNumListeners(&kitListeners);
    const int32_t n = std::min(m_listenerCount, int32_t(kitListeners));
    float d2 = 3.4e38f;
    for (int32_t i = 0; i < n; ++i)
        d2 = std::min(d2, Distance2(sound->m_position, kit->Listener(i).position));
    // 2, 3.
    const float m = sound->GetMinDistance();
    record.audibility = d2 < m * m ? 1.0f : m / std::sqrt(d2);
    float direct = 0.0f, reverb = 0.0f;
    if (sound->GetOcclusion(&direct, &reverb) != pltAUDIO_OK)
        direct = reverb = 0.0f;
    record.audibility *= 1.0f - std::min(direct, reverb);
    // 4.
    record.length = sound->m_info >= 0 ? m_infos[sound->m_info].length : 0;
    return record;
}

bool SYSTEM_KIT::ShouldVirtualize(BUFFER_KIT* sound, bool countStarts)
{
    const uint32_t flags = sound->GetFlags();
    const bool isVirtual = (flags & BUFFER_VIRTUAL) != 0;
    const bool playing = (flags & BUFFER_PLAYING) != 0;
    // 1.
    const float a = 0.1f + (isVirtual ? 0.01f : 0.0f);
    const float b = 0.15f + (isVirtual ? 0.01f : 0.0f);
    // 2 to 4.
    if (countStarts && m_realStartsThisFrame > kFrameStarts && !(flags & BUFFER_VOICE_OVER))
        return true;
    if (flags & BUFFER_HEAD_RELATIVE)
        return false;
    if ((m_flags & SYSTEM_REFUSE_QUIET) && (flags & BUFFER_LOOPING) && !(flags & BUFFER_VOICE_OVER) &&
        IsCategoryMuted(sound->m_categoryName.c_str()))
        return true;
    // 5. Repeated starts.
    if (!playing) {
        const float d2 = Distance2(sound->m_position, m_eventSystem->GetSystemObject()->Listener(0).position);
        const uint64_t now = Now();
        auto found = m_recentStarts.find(sound->m_info);
        if (found != m_recentStarts.end()) {
            if (now - found->second.startedAt < kRepeatWindow && !(d2 < found->second.distance2))
                return true;
            found->second = {now, d2};
        } else {
            m_recentStarts.emplace(sound->m_info, RECENT_START{now, (flags & BUFFER_VOICE_OVER) ? d2 : 0.0f});
        }
    }
    // 6.
    float e = sound->m_audibility;
    if (!playing) {
        e = ComputeAudibility(sound).audibility;
        sound->m_audibility = e;
    }
    if (e < a)
        return true;
    // 7 to 9.
    if (flags & BUFFER_HIGH_PRIORITY)
        return false;
    if (!playing && !(flags & BUFFER_LOOPING) && m_infos[sound->m_info].length < 200 && e < b)
        return true;
    if (!(flags & BUFFER_STREAMED) || !(flags & BUFFER_LOW_PRIORITY) || !(m_flags & SYSTEM_DATA_REGISTERED))
        return false;
    // 10. The loudest low-priority streams keep their voices.
    const int32_t k = InsertByAudibility(m_candidates, sound);
    return m_realStreamedVoices + k + 1 >= kStreamedVoices + (isVirtual ? 0 : 1);
}

void SYSTEM_KIT::UpdateVirtual()
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::UpdateVirtual"))
        return;
    const uint64_t now = Now();
    if (!m_virtualTimerStarted) {
        m_virtualTimerStarted = true;
        m_virtualTimer = now;
        return;
    }
    if (now - m_virtualTimer < kVirtualPeriod)
        return;
    m_virtualTimer = now;
    // 1, 2. Audibility of every 3D sound; the voices counted anew.
    m_loudestAudibility = -2000000.0f;
    float second = -2000000.0f;
    m_realVoices = m_realStreamedVoices = 0;
    m_candidates.Clear();
    for (BUFFER_KIT* sound = m_playingHead; sound; sound = sound->m_next) {
        const uint32_t flags = sound->GetFlags();
        const bool live = (flags & BUFFER_PLAYING) && (flags & BUFFER_REAL);
        if ((flags & BUFFER_STREAMED) && live)
            ++m_realStreamedVoices;
        if (!(flags & BUFFER_3D) || (flags & (BUFFER_PAUSED | BUFFER_FINISHED)))
            continue;
        sound->m_audibility = ComputeAudibility(sound).audibility;
        if ((flags & BUFFER_LOOPING) || m_infos[sound->m_info].length > int32_t(kRealAgain)) {
            if (sound->m_audibility > m_loudestAudibility) {
                second = m_loudestAudibility;
                m_loudestAudibility = sound->m_audibility;
            } else if (sound->m_audibility > second) {
                second = sound->m_audibility;
            }
        }
        if (live)
            ++m_realVoices;
        if ((flags & BUFFER_PLAYING) && (flags & BUFFER_STREAMED) && (flags & BUFFER_LOW_PRIORITY))
            m_candidates.Push(sound);
    }
    // 3.
    SortByAudibility(m_candidates);
    if (m_loudestAudibility - second > 0.5f)
        m_loudestAudibility = second;
    // 4.
    if (m_recentStarts.size() > 63)
        for (auto it = m_recentStarts.begin(); it != m_recentStarts.end();)
            it = now - it->second.startedAt >= 200 ? m_recentStarts.erase(it) : std::next(it);
    // 5. The virtual sounds to turn real, the most audible first.
    dsVECTOR<CANDIDATE<BUFFER_KIT>> wake;
    for (BUFFER_KIT* sound : m_virtual) {
        const uint32_t flags = sound->GetFlags();
        if (!(flags & BUFFER_VIRTUAL) || (flags & BUFFER_PAUSED) || now - sound->m_startTime <= kRealAgain)
            continue;
        if (!(flags & BUFFER_3D))
            wake.Push({0.0f, sound});
        else if (!ShouldVirtualize(sound, false))
            wake.Push({-sound->m_audibility, sound});
    }
    SortCandidates(wake);
    // 6. Real sounds that became too quiet go virtual (a one-shot ends).
    for (BUFFER_KIT* sound = m_playingHead; sound;) {
        BUFFER_KIT* next = sound->m_next;
        const uint32_t flags = sound->GetFlags();
        if ((flags & BUFFER_3D) && (flags & BUFFER_PLAYING) && (flags & BUFFER_REAL) && !(flags & BUFFER_PAUSED) &&
            ShouldVirtualize(sound, false)) {
            if (flags & BUFFER_LOOPING)
                sound->GoVirtual();
            else
                sound->Stop(true);
        }
        sound = next;
    }
    // 7, 8.
    for (const CANDIDATE<BUFFER_KIT>& candidate : wake)
        candidate.sound->UpdateVirtual();
    for (int32_t i = m_virtual.Count() - 1; i >= 0; --i)
        if (!m_virtual[i]->TestFlags(BUFFER_VIRTUAL))
            m_virtual.Erase(i);
}

void SYSTEM_KIT::AddVirtual(BUFFER_KIT* sound)
{
    for (BUFFER_KIT* listed : m_virtual)
        if (listed == sound)
            return;
    m_virtual.Push(sound);
}

void SYSTEM_KIT::RemoveVirtual(BUFFER_KIT* sound)
{
    for (int32_t i = 0; i < m_virtual.Count(); ++i)
        if (m_virtual[i] == sound) {
            m_virtual.Erase(i);
            return;
        }
}

// ---- the sound's side

void BUFFER_KIT::GoVirtual()
{
    // The kit's event goes without a stop notice: the sound plays on.
    if (m_event) {
        m_event->SetCallback(nullptr, nullptr);
        m_event->Stop(true);
    }
    m_event = nullptr;
    m_param00 = nullptr;
    LoseVoice();
    m_startTime = m_system->Now();
    m_flags &= ~(BUFFER_FINISHED | BUFFER_PLAY_REQUESTED);
    m_flags |= BUFFER_VIRTUAL | BUFFER_PLAYING;
    m_system->AddVirtual(this);
}

void BUFFER_KIT::LoseVoice()
{
    if (m_flags & BUFFER_REAL) {
        m_flags &= ~BUFFER_REAL;
        --m_system->m_realVoices;
        if (m_flags & BUFFER_STREAMED)
            --m_system->m_realStreamedVoices;
    }
    if (m_memUsed) {
        m_memUsed = false;
        m_system->MemMarkUnused(m_info);
    }
}

void BUFFER_KIT::UpdateVirtual()
{
    if (!m_system || !ThreadAllowed(m_system, "snd::BUFFER_KIT::UpdateVirtual"))
        return;
    PLAY_PARAMS params;
    if (m_flags & BUFFER_3D)
        GetPosVel(params.position, nullptr);
    // The sound's own listeners stay: its owner still hears its end.
    params.listenerCount = m_listenerCount;
    for (int i = 0; i < m_listenerCount; ++i)
        params.listeners[i] = m_listeners[i];
    if (!Init(m_info, &params))
        return;
    m_flags &= ~BUFFER_VIRTUAL;
    if (m_hasPanLevel)
        Set3DPanLevel(m_panLevel);
    Play();
}

}   // namespace snd
