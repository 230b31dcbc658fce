// Events, their parameters, event groups, projects and categories of the
// kit's event system.
#include "platform/audio/plt_audio.h"
#include "platform/audio/plt_audio_internal.h"
#include "platform/audio/plt_audio_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The bank's buffer of sample index in the output's layout (out channels),
// made on its first play; null when it cannot be made.
std::shared_ptr<pltAUDIO_SAMPLE_BUFFER> SampleBuffer(const pltAUDIO_BANK& bank, int index, unsigned out)
{
    // Each sample has two slots, mono then stereo, so out must be 1 or 2. Sample 3 in stereo uses
    // slot 3 * 2 + 2 - 1 = 7.
    const size_t slot = size_t(index) * 2 + out - 1;
    // The list grows to its full size in one step, on the first play or after FreeBank has emptied
    // it.
    if (bank.buffers.size() <= slot)
        bank.buffers.resize(bank.samples.size() * 2);
    std::shared_ptr<pltAUDIO_SAMPLE_BUFFER>& memory = bank.buffers[slot];
    // A buffer that could not be made leaves the slot null, so the next play tries again.
    if (!memory) {
        const pltAUDIO_SAMPLE_INFO& sample = bank.samples[size_t(index)];
        memory =
            pltAudioMakeSampleBuffer(bank.pcm[size_t(index)].data(), sample.frames, sample.channels, sample.rate, out);
    }
    return memory;
}

pltVEC3 Sub(const pltVEC3& a, const pltVEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

float Dot(const pltVEC3& a, const pltVEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The order of the operands sets the sign of the result; ApplyPosition depends on it for left and
// right.
pltVEC3 Cross(const pltVEC3& a, const pltVEC3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A vector too short to have a usable direction gives the fallback, which also avoids a division
// by zero.
pltVEC3 Normalised(const pltVEC3& v, const pltVEC3& fallback)
{
    float l = std::sqrt(Dot(v, v));
    return l > 1e-6f ? pltVEC3{v.x / l, v.y / l, v.z / l} : fallback;
}

bool Finite(const pltVEC3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}   // namespace

// ---- parameters

pltAUDIO_RESULT pltAUDIO_EVENT_PARAMETER::SetValue(float value)
{
    // NaN would fail both comparisons below and be stored as it is, so it is refused first.
    if (!std::isfinite(value))
        return pltAUDIO_ERR_INVALID_PARAM;
    // In a range of 0 to 10 a value of 12 is stored as 10. Update moves parameters through here
    // too, so a moving one stops at the end of its range.
    m_value = value < m_min ? m_min : value > m_max ? m_max : value;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PARAMETER::GetValue(float* value) const
{
    *value = m_value;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PARAMETER::SetVelocity(float velocity)
{
    if (!std::isfinite(velocity))
        return pltAUDIO_ERR_INVALID_PARAM;
    // In units per second: Update adds the velocity times the elapsed time to the value. Zero
    // stops the movement.
    m_velocity = velocity;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PARAMETER::GetVelocity(float* velocity) const
{
    *velocity = m_velocity;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PARAMETER::GetRange(float* min, float* max) const
{
    if (min)
        *min = m_min;
    if (max)
        *max = m_max;
    return pltAUDIO_OK;
}

// Key off belongs to the whole event, whichever parameter it is called on.
pltAUDIO_RESULT pltAUDIO_EVENT_PARAMETER::KeyOff() { return m_event->KeyOff(); }

// ---- events

void pltAUDIO_EVENT::ApplyGain()
{
    // Without a voice there is nothing to set. The members keep their values, and Start applies
    // them once it has a voice.
    if (!m_voice)
        return;
    // An event volume of 0.5, a definition volume of 0.8 and a category volume of 0.5 give a gain
    // of 0.2. A mute anywhere above the event gives 0.
    float gain = m_volume * m_def->volume * m_category->EffectiveVolume();
    // Event and definition pitch are factors, while category pitch is in octaves: 1 doubles the
    // rate and -1 halves it.
    float pitch = m_pitch * m_def->pitch * std::exp2(m_category->EffectivePitch());
    pltAudioVoiceSetGainPitch(m_voice, gain, pitch);
}

void pltAUDIO_EVENT::ApplyPosition()
{
    if (!m_voice)
        return;
    // This plain copy is what a head-relative event uses: its position is already given in the
    // listener's frame.
    pltVEC3 rel = m_position;
    if (m_def->is3D && !m_headRelative) {
        // OpenAL has one listener: the voice is placed in the frame of the
        // listener nearest to it.
        const pltAUDIO_SYSTEM& system = *m_system->GetSystemObject();
        // The nearest listener is chosen anew on each call, so an event can pass from one listener
        // to another as either moves.
        const pltAUDIO_LISTENER& l = system.Listener(system.NearestListener(m_position));
        // Left-handed: right is up x forward.
        pltVEC3 f = Normalised(l.forward, {0, 0, 1});
        // If up and forward are parallel their cross product vanishes, and the fallback on the
        // next line supplies a sideways axis.
        pltVEC3 u = Normalised(l.up, {0, 1, 0});
        pltVEC3 r = Normalised(Cross(u, f), {1, 0, 0});
        pltVEC3 d = Sub(m_position, l.position);
        // Forward is negated because OpenAL looks along negative z. With a listener at the origin
        // facing positive z, an event at (0, 0, 5) becomes (0, 0, -5).
        rel = {Dot(d, r), Dot(d, u), -Dot(d, f)};
    }
    if (m_def->is3D && m_panLevel < 1.0f) {
        // Below full pan level the direction moves toward straight ahead at
        // the same distance.
        float distance = std::sqrt(Dot(rel, rel));
        pltVEC3 ahead{0, 0, -distance};
        pltVEC3 mixed{ahead.x + (rel.x - ahead.x) * m_panLevel, ahead.y + (rel.y - ahead.y) * m_panLevel,
                      ahead.z + (rel.z - ahead.z) * m_panLevel};
        // Mixing shortens the vector, so only its direction is kept and the old distance is put
        // back; otherwise the pan level would change the loudness. At level 0.5, (4, 0, 0) mixes
        // to (2, 0, -2) and ends as about (2.83, 0, -2.83), still 4 away. A source straight behind
        // can mix to zero, and then counts as ahead.
        pltVEC3 dir = Normalised(mixed, {0, 0, -1});
        rel = {dir.x * distance, dir.y * distance, dir.z * distance};
    }
    pltAudioVoiceSetSpatial(m_voice, m_def->is3D, rel, m_minDistance, m_maxDistance);
}

void pltAUDIO_EVENT::ApplyOcclusion()
{
    // Both factors go to the voice together with the reverb slot, so setting either one sends the
    // pair again.
    if (m_voice)
        pltAudioVoiceSetOcclusion(m_voice, m_direct, m_reverb, m_system->GetSystemObject()->ReverbSlot());
}

void pltAUDIO_EVENT::Reset()
{
    // Puts the event back to what its definition says. The voice and the reservation are left
    // alone: Release must have dealt with them before an instance is handed out again.
    m_volume = m_pitch = 1.0f;
    m_direct = m_reverb = 0.0f;
    m_minDistance = m_def->minDistance;
    m_maxDistance = m_def->maxDistance;
    m_panLevel = m_def->panLevel;
    m_headRelative = m_def->headRelative ? 1 : 0;
    m_behaviour = m_def->behaviour;
    m_maxPlaybacks = m_def->maxPlaybacks;
    m_timeOffset = 0;
    m_position = m_velocity = pltVEC3{};
    m_paused = m_started = m_keyedOff = m_startPending = false;
    // The next holder must not report to the previous holder's callback. This is why a stolen
    // event is released, and its callback told, before it is reset.
    m_callback = nullptr;
    m_callbackData = nullptr;
    // Parameters go back to the low end of their range, not to zero, and stop moving.
    for (auto& p : m_parameters)
        p->m_value = p->m_min, p->m_velocity = 0;
}

void pltAUDIO_EVENT::Release(int callbackType)
{
    // The voice goes back first, so by the time the callback runs the event is idle and may be
    // fetched again.
    if (m_voice) {
        m_system->GetSystemObject()->ReleaseVoice(m_voice);
        m_voice = nullptr;
    }
    // The old flag is remembered because it is cleared before the callback. A Release made from
    // inside the callback finds it false and reports nothing a second time.
    bool wasReserved = m_reserved;
    m_reserved = false;
    m_started = false;
    m_startPending = false;
    if (wasReserved && m_callback)
        m_callback(this, callbackType, nullptr, nullptr, m_callbackData);
}

pltAUDIO_RESULT pltAUDIO_EVENT::Start()
{
    // A template holds data only, and an instance can be started only between GetInstance and
    // Release.
    if (IsInfoOnly() || !m_reserved)
        return pltAUDIO_ERR_INVALID_PARAM;
    // Starting again replaces the current playback. The voice is handed back directly and not
    // through Release, so the event stays reserved and no finished callback is sent.
    if (m_voice) {
        m_system->GetSystemObject()->ReleaseVoice(m_voice);
        m_voice = nullptr;
    }
    pltAUDIO_SYSTEM& system = *m_system->GetSystemObject();
    bool streamed = m_system->BankStreamed(*m_group->m_project, m_def->bank);
    const pltAUDIO_BANK* bank = nullptr;
    // Usually the bank is here already, since GetInstance asked for it; it is read again if
    // FreeBank dropped its samples in between.
    pltAUDIO_RESULT r = m_system->NeedBank(m_def->bank, streamed, !streamed, &bank);
    if (r != pltAUDIO_OK)
        return r;
    // A bank another project streams is held as its table only, so this
    // project's events play from it as a stream too.
    streamed = streamed || bank->streamed;
    int index = bank->Find(m_def->sample);
    if (index < 0)
        return pltAUDIO_ERR_BAD_DATA;
    const pltAUDIO_SAMPLE_INFO& sample = bank->samples[size_t(index)];
    // Taken after the checks above, so those early returns have no voice to give back.
    m_voice = system.AcquireVoice();
    if (!m_voice)
        return pltAUDIO_ERR_EVENT_FAILED;
    // OpenAL places mono sources only, so a 3D event is mixed down even from a stereo sample. A 2D
    // event plays a mono sample as mono and all others as stereo.
    unsigned out = m_def->is3D || sample.channels == 1 ? 1 : 2;
    // A sustained sample loops until KeyOff; started after KeyOff it plays through once.
    bool loop = m_def->loop || (m_def->sustain && !m_keyedOff);
    std::vector<pltAUDIO_DSP*> dsps;
    m_category->CollectDSPs(&dsps);
    if (streamed || !dsps.empty()) {
        // A category with DSP units plays its samples block by block, so
        // that the units' changes reach it while it plays.
        auto stream = std::make_unique<pltAUDIO_STREAM>();
        // The stream gets copies of the file name and the sample's table entry, so it does not
        // depend on the bank's table staying where it is.
        stream->files = &system.Files();
        stream->fileName = bank->fileName;
        stream->sample = sample;
        stream->outChannels = out;
        stream->loop = loop;
        // Each run holds its own filter memory, so two playbacks through the same unit do not
        // disturb each other.
        for (pltAUDIO_DSP* dsp : dsps)
            stream->dsps.push_back(pltAUDIO_DSP_RUN{dsp});
        // The stream only borrows the samples. They must outlive the playback, which FreeBank
        // respects by keeping a bank while an instance of one of its events is reserved. An offset
        // of 0.5 s at 44100 Hz starts at frame 22050, and one past the end is held to the last
        // position.
        if (!streamed) {
            stream->pcm = bank->pcm[size_t(index)].data();
            if (m_timeOffset > 0)
                stream->pcmPos = unsigned(std::min(double(sample.frames), double(m_timeOffset) * sample.rate));
        }
        system.StartStream(m_voice, std::move(stream));
    } else if (!pltAudioVoiceSetMemory(m_voice, SampleBuffer(*bank, index, out))) {
        // The voice was acquired above and has to go back here, or it would stay taken.
        system.ReleaseVoice(m_voice);
        m_voice = nullptr;
        return pltAUDIO_ERR_INTERNAL;
    }
    // Loop, gain, position and occlusion are set before the voice plays, so that it does not begin
    // with the values of an earlier use.
    pltAudioVoiceSetLoop(m_voice, loop);
    ApplyGain();
    ApplyPosition();
    ApplyOcclusion();
    // A paused event gets its voice and settings but is not set going here.
    if (!m_paused)
        pltAudioVoicePlay(m_voice, m_timeOffset);
    m_started = true;
    // The next Update reports the start to the callback and clears this flag, so each Start is
    // announced at most once.
    m_startPending = true;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::Stop(bool)
{
    if (IsInfoOnly())
        return pltAUDIO_ERR_INVALID_PARAM;
    // An event that ended, was stolen or was stopped is no longer reserved, so a second stop fails
    // here and sends no callback.
    if (!m_reserved)
        return pltAUDIO_ERR_INVALID_HANDLE;
    // A stop ends the event at once; its callback hears that it finished.
    Release(pltAUDIO_CALLBACK_FINISHED);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::SetPaused(bool paused)
{
    if (IsInfoOnly())
        return pltAUDIO_ERR_INVALID_PARAM;
    // The flag is stored even without a voice, because Start looks at it: pausing a fetched event
    // first makes it start silent.
    m_paused = paused;
    if (m_voice)
        pltAudioVoicePause(m_voice, paused);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetPaused(bool* paused) const
{
    *paused = m_paused;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetState(unsigned* state) const
{
    *state = pltAUDIO_STATE_READY;
    // A template is ready but never playing, so its state stops here.
    if (IsInfoOnly()) {
        *state |= pltAUDIO_STATE_INFOONLY;
        return pltAUDIO_OK;
    }
    // When the voice has run out the event stops counting as playing at once, although it stays
    // reserved until the next Update releases it.
    if (m_voice && m_started && !pltAudioVoiceEnded(m_voice))
        *state |= pltAUDIO_STATE_PLAYING | pltAUDIO_STATE_CHANNELSACTIVE;
    if (m_voice && m_voice->starved)
        *state |= pltAUDIO_STATE_STARVING;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::SetVolume(float volume)
{
    // Zero is a valid volume; there is no upper limit here.
    if (!std::isfinite(volume) || volume < 0)
        return pltAUDIO_ERR_INVALID_PARAM;
    m_volume = volume;
    ApplyGain();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetVolume(float* volume) const
{
    *volume = IsInfoOnly() ? m_def->volume : m_volume;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::SetPitch(float pitch)
{
    // Pitch is a rate factor, so zero is refused, unlike for volume. A value of 2 is one octave
    // up.
    if (!std::isfinite(pitch) || pitch <= 0)
        return pltAUDIO_ERR_INVALID_PARAM;
    m_pitch = pitch;
    ApplyGain();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetPitch(float* pitch) const
{
    *pitch = IsInfoOnly() ? m_def->pitch : m_pitch;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::Set3DAttributes(const pltVEC3* position, const pltVEC3* velocity)
{
    // Both vectors are checked before either is stored, so a bad velocity does not leave a new
    // position behind. A null pointer leaves that attribute as it was.
    if ((position && !Finite(*position)) || (velocity && !Finite(*velocity)))
        return pltAUDIO_ERR_INVALID_PARAM;
    if (position)
        m_position = *position;
    if (velocity)
        m_velocity = *velocity;
    ApplyPosition();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::Get3DAttributes(pltVEC3* position, pltVEC3* velocity) const
{
    if (position)
        *position = m_position;
    if (velocity)
        *velocity = m_velocity;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::Set3DOcclusion(float direct, float reverb)
{
    if (!std::isfinite(direct) || !std::isfinite(reverb))
        return pltAUDIO_ERR_INVALID_PARAM;
    // Out-of-range factors are clamped to 0 to 1, not refused.
    m_direct = direct < 0 ? 0 : direct > 1 ? 1 : direct;
    m_reverb = reverb < 0 ? 0 : reverb > 1 ? 1 : reverb;
    ApplyOcclusion();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::Get3DOcclusion(float* direct, float* reverb) const
{
    if (direct)
        *direct = m_direct;
    if (reverb)
        *reverb = m_reverb;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetPropertyByIndex(int index, void* value) const
{
    if (!value)
        return pltAUDIO_ERR_INVALID_PARAM;
    // The property decides the type behind the pointer: distances, pan level and time offset are
    // float, the others int. The caller must pass a matching variable.
    auto* i = static_cast<int*>(value);
    auto* f = static_cast<float*>(value);
    switch (index) {
    case pltAUDIO_PROPERTY_MAX_PLAYBACKS_BEHAVIOR: *i = m_behaviour; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_MODE: *i = m_def->is3D ? 3 : 2; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_3D_MIN_DISTANCE: *f = m_minDistance; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_3D_MAX_DISTANCE: *f = m_maxDistance; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_3D_POSITION: *i = m_headRelative; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_3D_PAN_LEVEL: *f = m_panLevel; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_TIME_OFFSET: *f = m_timeOffset; return pltAUDIO_OK;
    case pltAUDIO_PROPERTY_MAX_PLAYBACKS: *i = m_maxPlaybacks; return pltAUDIO_OK;
    default: return pltAUDIO_ERR_INVALID_PARAM;
    }
}

pltAUDIO_RESULT pltAUDIO_EVENT::SetPropertyByIndex(int index, const void* value)
{
    if (!value || IsInfoOnly())
        return pltAUDIO_ERR_INVALID_PARAM;
    int i = *static_cast<const int*>(value);
    float f = *static_cast<const float*>(value);
    // Fewer properties can be set than read: mode, playback limit and its behaviour come from the
    // definition and are refused here.
    switch (index) {
    case pltAUDIO_PROPERTY_3D_MIN_DISTANCE:
        if (!std::isfinite(f) || f <= 0)
            return pltAUDIO_ERR_INVALID_PARAM;
        m_minDistance = f;
        break;
    case pltAUDIO_PROPERTY_3D_MAX_DISTANCE:
        if (!std::isfinite(f) || f <= 0)
            return pltAUDIO_ERR_INVALID_PARAM;
        m_maxDistance = f;
        break;
    case pltAUDIO_PROPERTY_3D_POSITION:
        if (i != 0 && i != 1)
            return pltAUDIO_ERR_INVALID_PARAM;
        m_headRelative = i;
        break;
    case pltAUDIO_PROPERTY_3D_PAN_LEVEL:
        if (!std::isfinite(f) || f < 0 || f > 1)
            return pltAUDIO_ERR_INVALID_PARAM;
        m_panLevel = f;
        break;
    // The offset is read by the next Start. It does not move a playback that is already running,
    // so there is no position to apply again.
    case pltAUDIO_PROPERTY_TIME_OFFSET:
        if (!std::isfinite(f) || f < 0)
            return pltAUDIO_ERR_INVALID_PARAM;
        m_timeOffset = f;
        return pltAUDIO_OK;
    default: return pltAUDIO_ERR_INVALID_PARAM;
    }
    // The remaining properties all feed the placement, so a playing voice follows the change at
    // once.
    ApplyPosition();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetUserProperty(const char* name, int* value) const
{
    // A null name matches nothing. When the property is not found *value is left untouched, so the
    // caller must check the result.
    for (const auto& [key, v] : m_def->userProperties)
        if (name && key == name) {
            *value = v;
            return pltAUDIO_OK;
        }
    return pltAUDIO_ERR_NOT_FOUND;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetParameter(const char* name, pltAUDIO_EVENT_PARAMETER** parameter)
{
    *parameter = nullptr;
    for (auto& p : m_parameters)
        if (name && p->m_name == name) {
            *parameter = p.get();
            return pltAUDIO_OK;
        }
    return pltAUDIO_ERR_NOT_FOUND;
}

pltAUDIO_RESULT pltAUDIO_EVENT::SetCallback(pltAUDIO_EVENT_CALLBACK callback, void* userData)
{
    if (IsInfoOnly())
        return pltAUDIO_ERR_INVALID_PARAM;
    // Lasts until the instance is next handed out, when Reset clears it; null turns callbacks off.
    m_callback = callback;
    m_callbackData = userData;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetCategory(pltAUDIO_EVENT_CATEGORY** category) const
{
    *category = m_category;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetInfo(int* lengthMs, bool* is3D, std::string* name) const
{
    if (is3D)
        *is3D = m_def->is3D;
    if (name)
        *name = m_def->name;
    // Name and kind come from the definition. Returning here avoids reading a bank when nobody
    // asked for the length.
    if (!lengthMs)
        return pltAUDIO_OK;
    // A looping event has no length and reports -1. A sustained one still reports the length of a
    // single pass.
    if (m_def->loop) {
        *lengthMs = -1;
        return pltAUDIO_OK;
    }
    const pltAUDIO_BANK* bank = nullptr;
    bool streamed = m_system->BankStreamed(*m_group->m_project, m_def->bank);
    // The table of samples is enough for a length, so the sample data is not asked for.
    pltAUDIO_RESULT r = m_system->NeedBank(m_def->bank, streamed, false, &bank);
    if (r != pltAUDIO_OK)
        return r;
    int index = bank->Find(m_def->sample);
    if (index < 0)
        return pltAUDIO_ERR_BAD_DATA;
    // The product needs 64 bits: times 1000, a 32-bit count would overflow beyond 4294967 frames,
    // about 97 seconds at 44100 Hz.
    const pltAUDIO_SAMPLE_INFO& s = bank->samples[size_t(index)];
    *lengthMs = int(uint64_t(s.frames) * 1000 / s.rate);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetPosition(int* ms) const
{
    if (IsInfoOnly())
        return pltAUDIO_ERR_INVALID_PARAM;
    if (!m_reserved)
        return pltAUDIO_ERR_INVALID_HANDLE;
    *ms = 0;
    uint64_t frame = 0;
    unsigned rate = 0;
    // A reserved event that has not started, or whose voice gives no position, reports 0 and still
    // succeeds.
    if (m_voice && m_started && pltAudioVoicePosition(m_voice, &frame, &rate))
        *ms = int(frame * 1000 / rate);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::GetWaveBankNames(std::vector<std::string>* names) const
{
    // An event plays from exactly one bank, so any earlier content of the list is replaced by one
    // name.
    names->assign(1, m_def->bank);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT::KeyOff()
{
    if (IsInfoOnly())
        return pltAUDIO_ERR_INVALID_PARAM;
    // Kept as well as acted on, so that a later Start of the same playback does not loop again.
    m_keyedOff = true;
    // Leaving the sustain loop: the sample plays on to its end.
    if (m_voice && m_def->sustain && !m_def->loop)
        pltAudioVoiceSetLoop(m_voice, false);
    return pltAUDIO_OK;
}

// ---- groups and projects

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::GetNumGroups(int* count) const
{
    *count = int(m_groups.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::GetGroupByIndex(int index, bool cacheEvents, pltAUDIO_EVENT_GROUP** group)
{
    *group = nullptr;
    if (index < 0 || index >= int(m_groups.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    *group = m_groups[size_t(index)];
    // Reads the banks ahead of the first GetEvent. Only events directly in this group are covered,
    // not those of its subgroups. On a failed read *group is already set and the banks read so far
    // stay.
    if (cacheEvents)
        for (auto& e : (*group)->m_events) {
            const pltAUDIO_BANK* bank = nullptr;
            bool streamed = m_project->m_system->BankStreamed(*m_project, e->m_def->bank);
            pltAUDIO_RESULT r = m_project->m_system->NeedBank(e->m_def->bank, streamed, !streamed, &bank);
            if (r != pltAUDIO_OK)
                return r;
        }
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::GetNumEvents(int* count) const
{
    *count = int(m_events.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::GetEventByIndex(int index, unsigned mode, pltAUDIO_EVENT** event)
{
    *event = nullptr;
    if (index < 0 || index >= int(m_events.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    pltAUDIO_EVENT* templ = m_events[size_t(index)].get();
    // The template itself is returned: it is shared by all who ask, reserves nothing and reads no
    // bank.
    if (mode & pltAUDIO_EVENT_INFOONLY) {
        *event = templ;
        return pltAUDIO_OK;
    }
    return m_project->m_system->GetInstance(templ, mode, event);
}

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::GetEvent(const char* name, unsigned mode, pltAUDIO_EVENT** event)
{
    *event = nullptr;
    // Names are compared exactly and the first match wins. The fetch then goes through the index
    // path, so both ways follow the same rules.
    for (size_t i = 0; i < m_events.size(); ++i)
        if (name && m_events[i]->m_def->name == name)
            return GetEventByIndex(int(i), mode, event);
    return pltAUDIO_ERR_NOT_FOUND;
}

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::FreeEventData(pltAUDIO_EVENT* event, bool wait)
{
    for (auto& templ : m_events) {
        // A null event means the whole group. A caller may pass either the template or one of its
        // instances, which leads back to the template.
        if (event && templ.get() != event && templ.get() != event->m_template)
            continue;
        // Without wait a single playing or fetched instance ends the call with "not ready". With
        // wait it is stopped, and its callback hears that it finished.
        for (auto& instance : templ->m_instances)
            if (instance->m_reserved) {
                if (!wait)
                    return pltAUDIO_ERR_NOT_READY;
                instance->Stop(true);
            }
        // The bank goes only if no event in any project still has a reserved instance playing from
        // it; FreeBank checks this itself.
        m_project->m_system->FreeBank(templ->m_def->bank);
    }
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_GROUP::GetState(unsigned* state) const
{
    // Loads finish before the call that asked for them returns.
    *state = pltAUDIO_STATE_READY;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PROJECT::GetNumGroups(int* count) const
{
    *count = int(m_topGroups.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PROJECT::GetGroupByIndex(int index, bool, pltAUDIO_EVENT_GROUP** group)
{
    *group = nullptr;
    // Covers top groups only; deeper ones are reached through their parent group.
    if (index < 0 || index >= int(m_topGroups.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    *group = m_topGroups[size_t(index)];
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_PROJECT::GetNumEvents(int* count) const
{
    *count = int(m_defs.size());
    return pltAUDIO_OK;
}

// ---- categories

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetNumCategories(int* count) const
{
    *count = int(m_children.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetCategoryByIndex(int index, pltAUDIO_EVENT_CATEGORY** category)
{
    *category = nullptr;
    if (index < 0 || index >= int(m_children.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    *category = m_children[size_t(index)].get();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::SetVolume(float volume)
{
    if (!std::isfinite(volume) || volume < 0)
        return pltAUDIO_ERR_INVALID_PARAM;
    m_volume = volume;
    // Events in all categories below inherit the volume, so the gain of the loaded events is
    // worked out again.
    m_system->CategoryChanged();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetVolume(float* volume) const
{
    *volume = m_volume;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::SetPitch(float pitch)
{
    // In octaves, so the limit of 4 allows factors from 1/16 to 16. Zero is the neutral value and
    // negative ones lower the pitch.
    if (!std::isfinite(pitch) || std::fabs(pitch) > 4)
        return pltAUDIO_ERR_INVALID_PARAM;
    m_pitch = pitch;
    m_system->CategoryChanged();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetPitch(float* pitch) const
{
    *pitch = m_pitch;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::SetMute(bool mute)
{
    // Kept apart from the volume, so unmuting brings back the volume set before or during the
    // mute.
    m_mute = mute;
    m_system->CategoryChanged();
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetMute(bool* mute) const
{
    *mute = m_mute;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::SetUserData(void* data)
{
    m_userData = data;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetUserData(void** data) const
{
    *data = m_userData;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_EVENT_CATEGORY::GetChannelGroup(pltAUDIO_CHANNEL_GROUP** group)
{
    *group = &m_group;
    return pltAUDIO_OK;
}

void pltAUDIO_EVENT_CATEGORY::CollectDSPs(std::vector<pltAUDIO_DSP*>* out) const
{
    // A category's own units come first, then its parent's, up to the master. Since the stream
    // runs them in this order, the master's units work on the result of the others.
    for (const pltAUDIO_CHANNEL_GROUP* g = &m_group; g; g = g->m_parent)
        out->insert(out->end(), g->m_dsps.begin(), g->m_dsps.end());
}

pltAUDIO_RESULT pltAUDIO_CHANNEL_GROUP::AddDSP(pltAUDIO_DSP* dsp)
{
    if (!dsp)
        return pltAUDIO_ERR_INVALID_PARAM;
    // The group stores the pointer without owning the unit. Start collects the chain, so a new
    // unit is heard from the next start on, and a unit added twice runs twice.
    m_dsps.push_back(dsp);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_CHANNEL_GROUP::GetNumDSPs(int* count) const
{
    *count = int(m_dsps.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_CHANNEL_GROUP::GetDSP(int index, pltAUDIO_DSP** dsp) const
{
    *dsp = nullptr;
    if (index < 0 || index >= int(m_dsps.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    *dsp = m_dsps[size_t(index)];
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_CHANNEL_GROUP::GetParentGroup(pltAUDIO_CHANNEL_GROUP** group) const
{
    *group = m_parent;
    return pltAUDIO_OK;
}

float pltAUDIO_EVENT_CATEGORY::EffectiveVolume() const
{
    float v = 1.0f;
    // Multiplies along the path to the master: 0.5 under a parent of 0.8 gives 0.4. One muted
    // category on the way makes the result 0.
    for (const pltAUDIO_EVENT_CATEGORY* c = this; c; c = c->m_parent)
        v *= c->m_mute ? 0.0f : c->m_volume;
    return v;
}

float pltAUDIO_EVENT_CATEGORY::EffectivePitch() const
{
    float p = 0.0f;
    // Octaves add where factors would multiply: 1 here and -0.5 in the parent give 0.5, a factor
    // of about 1.41.
    for (const pltAUDIO_EVENT_CATEGORY* c = this; c; c = c->m_parent)
        p += c->m_pitch;
    return p;
}
