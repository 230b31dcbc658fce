// The kit's low-level system over OpenAL Soft: the output device (loopback or
// the default one), its clock, the listeners, the reverb slot, the voices and
// the stream thread that decodes streamed samples through the file callbacks.
#include "platform/audio/plt_audio.h"
#include "platform/audio/plt_audio_internal.h"
#include "platform/audio/plt_audio_voice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Runs the output device and everything that hangs on it: Init opens device and context, sets up
// the reverb and then starts the stream thread, and Close takes them down in reverse. Voices come
// from a pool that AcquireVoice grows on demand and ReleaseVoice refills. Streaming voices are
// also listed in THREAD, whose lock guards that list and the ticket counters. StartStream and
// Render ask for a top-up and wait until the thread has finished a pass over the list. Time is
// counted in frames, taken from rendered output on the loopback device and from the steady clock
// otherwise.
uint64_t NowTicks()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The inverse of the presets' millibels: -602 gives about 0.5. At -10000 and below the result is a
// true 0 instead of 0.00001, so silence is silent.
float Gain(int millibels) { return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}   // namespace

// State shared with the stream thread; the fields below the condition variables are read and
// written under lock. The pointers in streams do not own their voices, so a voice must leave the
// list before it is reset or destroyed.
struct pltAUDIO_SYSTEM::THREAD {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    // A request takes the next number here and waits until completed has reached it.
    uint64_t requested = 0;
    uint64_t completed = 0;
    bool quit = false;
    std::vector<pltAUDIO_VOICE*> streams;
};

pltAUDIO_SYSTEM::pltAUDIO_SYSTEM()
{
    // Disk access is the default, and one listener exists from the start, so index 0 is valid
    // before any setup call.
    m_files = pltAudioDiskFileCallbacks();
    m_listeners.resize(1);
}

pltAUDIO_SYSTEM::~pltAUDIO_SYSTEM() { Close(); }

// Accepted only while no device is open, and only with all four callbacks present; a refused set
// leaves the former callbacks in place.
pltAUDIO_RESULT pltAUDIO_SYSTEM::SetFileSystem(const pltAUDIO_FILE_CALLBACKS& files)
{
    if (m_device || !files.open || !files.close || !files.read || !files.seek || files.blockAlign < 0)
        return pltAUDIO_ERR_INVALID_PARAM;
    m_files = files;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_SYSTEM::Init(int maxVoices, pltAUDIO_OUTPUT output)
{
    if (m_device || maxVoices <= 0 || maxVoices > 1024 ||
        (output != pltAUDIO_OUTPUT_DEVICE && output != pltAUDIO_OUTPUT_LOOPBACK && output != pltAUDIO_OUTPUT_SILENT))
        return pltAUDIO_ERR_INVALID_PARAM;
    pltAudioQuietLibraries();
    // The silent output is a loopback device that the stream thread mixes.
    const bool loopback = output != pltAUDIO_OUTPUT_DEVICE;
    m_outputError.clear();
    // Cleared right before the open, so that a message found afterwards belongs to this attempt.
    pltAudioClearLibraryError();
    ALCdevice* device = loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
    if (!device) {
        m_outputError = pltAudioLibraryError();
        if (m_outputError.empty())
            m_outputError = loopback ? "OpenAL Soft has no loopback device" : "OpenAL Soft opened no device";
        return pltAUDIO_ERR_OUTPUT_CREATE;
    }
    // Render and MixSilently hand over buffers of interleaved stereo floats, so a loopback device
    // that can't deliver that format is of no use.
    if (loopback && !alcIsRenderFormatSupportedSOFT(device, 48000, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return pltAUDIO_ERR_OUTPUT_CREATE;
    }
    ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                           ALC_STEREO_SOFT,
                           ALC_FORMAT_TYPE_SOFT,
                           ALC_FLOAT_SOFT,
                           ALC_FREQUENCY,
                           48000,
                           ALC_HRTF_SOFT,
                           ALC_FALSE,
                           ALC_MONO_SOURCES,
                           maxVoices,
                           ALC_STEREO_SOURCES,
                           maxVoices,
                           ALC_MAX_AUXILIARY_SENDS,
                           1,
                           0};
    // A device takes only its own format keys: the first four are the
    // loopback device's.
    ALCcontext* context = alcCreateContext(device, loopback ? attributes : attributes + 4);
    // Until here no member holds the device or context, so each failure path closes what it opened
    // and Init can be called again.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return pltAUDIO_ERR_OUTPUT_CREATE;
    }
    m_device = device;
    m_context = context;
    m_output = output;
    m_rendered = 0;
    // The zero point of Clock for outputs that follow real time.
    m_startTicks = NowTicks();
    // Goes with the reference and maximum distances that pltAudioVoiceSetSpatial gives each
    // source.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // No Doppler shift: a source's pitch is just what pltAudioVoiceSetGainPitch sets.
    alDopplerFactor(0.0f);
    m_efx = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
    if (m_efx) {
        alGenAuxiliaryEffectSlots(1, &m_slot);
        alGenEffects(1, &m_effect);
        alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        // If the slot or the effect could not be made, the system carries on without EFX: voices
        // get slot 0 and therefore no filters.
        m_efx = alGetError() == AL_NO_ERROR;
        // Applies the record held so far, which may have been set before the device was open.
        // m_efx must already be true, or the call would stop after storing it.
        if (m_efx)
            SetReverbProperties(m_reverb);
    }
    // Started last, as the thread reads m_context, m_output and the clock's start. m_thread is
    // assigned before the thread begins because StreamThread goes through that pointer at once.
    m_thread = std::make_unique<THREAD>();
    m_thread->thread = std::thread([this] { StreamThread(); });
    return pltAUDIO_OK;
}

// Does nothing when no device is open, so the destructor may follow an explicit Close. Pointers
// handed out by AcquireVoice die here.
void pltAUDIO_SYSTEM::Close()
{
    if (!m_device)
        return;
    {
        std::lock_guard<std::mutex> lock(m_thread->lock);
        // Set under the lock, so the thread can't miss it between testing quit and going to sleep.
        m_thread->quit = true;
        m_thread->streams.clear();
    }
    m_thread->wake.notify_all();
    // The thread must be gone before the voices are, since it fills them through plain pointers.
    m_thread->thread.join();
    m_thread.reset();
    // Voices go before the effect slot, because OpenAL refuses to delete a slot that a source
    // still sends to, and before the context that their deletions need.
    for (auto& voice : m_voices)
        pltAudioVoiceDestroy(voice.get());
    m_voices.clear();
    m_dsps.clear();
    if (m_efx) {
        alDeleteAuxiliaryEffectSlots(1, &m_slot);
        alDeleteEffects(1, &m_effect);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_context));
    alcCloseDevice(static_cast<ALCdevice*>(m_device));
    m_device = m_context = nullptr;
    m_slot = m_effect = 0;
    m_efx = false;
}

// At least one listener remains, which keeps the index from NearestListener valid. Growing adds
// default listeners at the end, shrinking drops the last ones.
pltAUDIO_RESULT pltAUDIO_SYSTEM::SetNumListeners(int count)
{
    if (count < 1 || count > 4)
        return pltAUDIO_ERR_INVALID_PARAM;
    m_listeners.resize(size_t(count));
    // The serial moves on with each accepted change, even when the new values equal the old.
    ++m_listenerSerial;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_SYSTEM::GetNumListeners(int* count) const
{
    *count = int(m_listeners.size());
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_SYSTEM::Set3DListenerAttributes(int index, const pltAUDIO_LISTENER& listener)
{
    if (index < 0 || index >= int(m_listeners.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    m_listeners[size_t(index)] = listener;
    ++m_listenerSerial;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_SYSTEM::Get3DListenerAttributes(int index, pltAUDIO_LISTENER* listener) const
{
    if (index < 0 || index >= int(m_listeners.size()))
        return pltAUDIO_ERR_INVALID_PARAM;
    *listener = m_listeners[size_t(index)];
    return pltAUDIO_OK;
}

// Compares squared distances, which order the same way without a root. With listeners at x = 0 and
// x = 10, a point at x = 7 gives 49 and 9, so index 1; at x = 5 both give 25 and the lower index
// stays.
int pltAUDIO_SYSTEM::NearestListener(const pltVEC3& p) const
{
    int best = 0;
    float bestDistance = 0;
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        const pltVEC3& l = m_listeners[i].position;
        float d = (p.x - l.x) * (p.x - l.x) + (p.y - l.y) * (p.y - l.y) + (p.z - l.z) * (p.z - l.z);
        if (i == 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

// Fills out with interleaved stereo, so it needs room for frames * 2 floats. Zero frames succeed
// even with a null pointer. A request of two and a half blocks is rendered as block, block and
// half block, with a top-up before each.
pltAUDIO_RESULT pltAUDIO_SYSTEM::Render(float* out, int frames)
{
    if (!IsLoopback() || frames < 0 || (frames > 0 && !out))
        return pltAUDIO_ERR_INVALID_PARAM;
    while (frames > 0) {
        // A stream holds at least three blocks after a top-up, so one block
        // of output never starves it.
        int n = frames < int(pltAUDIO_VOICE::STREAM_BLOCK_FRAMES) ? frames : int(pltAUDIO_VOICE::STREAM_BLOCK_FRAMES);
        TopUpStreams();
        alcRenderSamplesSOFT(static_cast<ALCdevice*>(m_device), out, n);
        m_rendered += uint64_t(n);
        out += size_t(n) * 2;
        frames -= n;
    }
    return pltAUDIO_OK;
}

// On a real-time output 10 ms are 10000 microseconds, and 10000 * 48000 / 1000000 is 480 frames.
// Multiplying first keeps the fraction that an early integer division would lose.
uint64_t pltAUDIO_SYSTEM::Clock() const
{
    if (IsLoopback() || !m_device)
        return m_rendered;
    return (NowTicks() - m_startTicks) * 48000 / 1000000;
}

// The effect's parameters are all written before it is attached to the slot at the end: the slot
// takes a copy at that moment, so a parameter changed later would not be heard until the next
// attach.
pltAUDIO_RESULT pltAUDIO_SYSTEM::SetReverbProperties(const pltAUDIO_REVERB& r)
{
    // Stored before the checks, so a record given without a device is still returned by
    // GetReverbProperties and applied by Init.
    m_reverb = r;
    if (!m_efx)
        return m_device ? pltAUDIO_OK : pltAUDIO_ERR_INVALID_PARAM;
    // The record's millibels become EFX gains, each clamped to EFX's range.
    ALuint e = m_effect;
    alEffectf(e, AL_EAXREVERB_DENSITY, Clamp(r.density / 100.0f, 0, 1));
    alEffectf(e, AL_EAXREVERB_DIFFUSION, Clamp(r.envDiffusion, 0, 1));
    alEffectf(e, AL_EAXREVERB_GAIN, Clamp(Gain(r.room), 0, 1));
    alEffectf(e, AL_EAXREVERB_GAINHF, Clamp(Gain(r.roomHF), 0, 1));
    alEffectf(e, AL_EAXREVERB_GAINLF, Clamp(Gain(r.roomLF), 0, 1));
    alEffectf(e, AL_EAXREVERB_DECAY_TIME, Clamp(r.decayTime, 0.1f, 20.0f));
    alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, Clamp(r.decayHFRatio, 0.1f, 2.0f));
    alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, Clamp(r.decayLFRatio, 0.1f, 2.0f));
    // Reflections and late reverb may be louder than the input: 1000 millibels are a gain of about
    // 3.162, cut to 3.16, and 2000 are exactly 10.
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, Clamp(Gain(r.reflections), 0, 3.16f));
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, Clamp(r.reflectionsDelay, 0, 0.3f));
    float pan[3] = {Clamp(r.reflectionsPan[0], -1, 1), Clamp(r.reflectionsPan[1], -1, 1),
                    Clamp(r.reflectionsPan[2], -1, 1)};
    alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, pan);
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, Clamp(Gain(r.reverb), 0, 10.0f));
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, Clamp(r.reverbDelay, 0, 0.1f));
    float late[3] = {Clamp(r.reverbPan[0], -1, 1), Clamp(r.reverbPan[1], -1, 1), Clamp(r.reverbPan[2], -1, 1)};
    alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, late);
    alEffectf(e, AL_EAXREVERB_ECHO_TIME, Clamp(r.echoTime, 0.075f, 0.25f));
    alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, Clamp(r.echoDepth, 0, 1));
    alEffectf(e, AL_EAXREVERB_MODULATION_TIME, Clamp(r.modulationTime, 0.04f, 4.0f));
    alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, Clamp(r.modulationDepth, 0, 1));
    // Here the range is narrow: -5 millibels give about 0.994, and anything from -100 down ends at
    // 0.892.
    alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, Clamp(Gain(int(r.airAbsorptionHF)), 0.892f, 1));
    alEffectf(e, AL_EAXREVERB_HFREFERENCE, Clamp(r.hfReference, 1000, 20000));
    alEffectf(e, AL_EAXREVERB_LFREFERENCE, Clamp(r.lfReference, 20, 1000));
    alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, Clamp(r.roomRolloffFactor, 0, 10));
    alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, (r.flags & 0x20) ? AL_TRUE : AL_FALSE);
    // A reverb without a room ("Off") leaves the slot empty: nothing to mix.
    alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, r.room <= -10000 ? AL_EFFECT_NULL : ALint(e));
    return alGetError() == AL_NO_ERROR ? pltAUDIO_OK : pltAUDIO_ERR_INTERNAL;
}

pltAUDIO_RESULT pltAUDIO_SYSTEM::GetReverbProperties(pltAUDIO_REVERB* reverb) const
{
    *reverb = m_reverb;
    return pltAUDIO_OK;
}

// Hands out an idle voice or makes a new one; null means no device, no source left or a failed
// creation. The pool holds voices by unique_ptr, so pointers given out earlier stay valid when the
// vector grows.
pltAUDIO_VOICE* pltAUDIO_SYSTEM::AcquireVoice()
{
    if (!m_device)
        return nullptr;
    for (auto& voice : m_voices)
        if (!voice->busy) {
            voice->busy = true;
            return voice.get();
        }
    // Stays 0 if the query fails, and then no voice is added.
    ALCint limit = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(m_device), ALC_MONO_SOURCES, 1, &limit);
    if (int(m_voices.size()) >= limit)
        return nullptr;
    auto voice = std::make_unique<pltAUDIO_VOICE>();
    if (!pltAudioVoiceCreate(voice.get(), m_efx ? m_slot : 0))
        return nullptr;
    voice->busy = true;
    m_voices.push_back(std::move(voice));
    return m_voices.back().get();
}

void pltAUDIO_SYSTEM::ReleaseVoice(pltAUDIO_VOICE* voice)
{
    if (!voice)
        return;
    {
        // The stream thread holds the lock for a whole pass: once it is
        // taken the voice is out of its hands.
        std::lock_guard<std::mutex> lock(m_thread->lock);
        auto& s = m_thread->streams;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == voice) {
                s.erase(s.begin() + long(i));
                break;
            }
        // Still under the lock, because the reset destroys the stream the thread may otherwise be
        // decoding.
        pltAudioVoiceReset(voice);
    }
    // Cleared last, so AcquireVoice finds the voice idle only after it has been reset.
    voice->busy = false;
}

// On return the first pass has been made, so the voice can be played at once with its opening
// blocks queued.
void pltAUDIO_SYSTEM::StartStream(pltAUDIO_VOICE* voice, std::unique_ptr<pltAUDIO_STREAM> stream)
{
    {
        std::lock_guard<std::mutex> lock(m_thread->lock);
        // A stream from memory may start inside its sample.
        voice->streamPlayedFrames = stream->pcmPos;
        voice->streamQueuedFrames = 0;
        voice->stream = std::move(stream);
        voice->streamDone = false;
        m_thread->streams.push_back(voice);
    }
    // Called after the lock is released: TopUpStreams takes the same mutex, which is not
    // recursive.
    TopUpStreams();
}

// Blocks until the stream thread has served this request. With both counters at 5 the caller draws
// ticket 6 and sleeps until completed is 6.
void pltAUDIO_SYSTEM::TopUpStreams()
{
    if (!m_thread)
        return;
    std::unique_lock<std::mutex> lock(m_thread->lock);
    if (m_thread->streams.empty())
        return;
    uint64_t ticket = ++m_thread->requested;
    m_thread->wake.notify_all();
    // Waiting gives up the lock, which lets the thread run its pass. The test of quit frees the
    // caller if the thread is leaving instead.
    m_thread->done.wait(lock, [&] { return m_thread->completed >= ticket || m_thread->quit; });
}

void pltAUDIO_SYSTEM::StreamThread()
{
    // Makes the context current for this thread alone; it is taken off again before the thread
    // ends, ahead of Close destroying the context.
    alcSetThreadContext(static_cast<ALCcontext*>(m_context));
    // Held except while waiting, so a whole pass sees an unchanged list of streams.
    std::unique_lock<std::mutex> lock(m_thread->lock);
    // The silent output's frames mixed so far, and the block they go to.
    uint64_t mixed = 0;
    std::vector<float> dropped;
    // Two floats a frame, for the stereo mix that is thrown away.
    if (m_output == pltAUDIO_OUTPUT_SILENT)
        dropped.resize(size_t(pltAUDIO_VOICE::STREAM_BLOCK_FRAMES) * 2);
    while (!m_thread->quit) {
        // On a device the streams are topped up every 10 ms as well; on the
        // loopback device only when a render asks.
        if (IsLoopback())
            m_thread->wake.wait(lock, [&] { return m_thread->quit || m_thread->completed < m_thread->requested; });
        else
            m_thread->wake.wait_for(lock, std::chrono::milliseconds(10));
        if (m_thread->quit)
            break;
        uint64_t ticket = m_thread->requested;
        for (pltAUDIO_VOICE* voice : m_thread->streams)
            pltAudioVoiceFillStream(voice);
        if (m_output == pltAUDIO_OUTPUT_SILENT)
            mixed = MixSilently(mixed, dropped);
        // Published only after the voices are filled, so a waiter that sees its ticket served also
        // finds the blocks queued.
        m_thread->completed = ticket;
        m_thread->done.notify_all();
    }
    m_thread->done.notify_all();
    alcSetThreadContext(nullptr);
}

// Needs the caller to hold the thread's lock, as it walks the stream list. Returns the new count
// of frames mixed, which the next pass starts from.
uint64_t pltAUDIO_SYSTEM::MixSilently(uint64_t mixed, std::vector<float>& block)
{
    // Up to the clock, a block at a time with the streams topped up before
    // each; a thread held up for longer than 100 ms skips what it missed.
    const uint64_t due = Clock();
    const uint64_t most = uint64_t(Rate()) / 10;
    // At 48000 frames a second the limit is 4800: with mixed at 1000 and due at 10000, mixing
    // resumes at 5200 and the 4200 frames before it are dropped.
    if (due > mixed + most)
        mixed = due - most;
    // due was read once, so the loop ends even though the clock runs on meanwhile.
    while (mixed < due) {
        const uint64_t left = due - mixed;
        const int n =
            int(left < pltAUDIO_VOICE::STREAM_BLOCK_FRAMES ? left : uint64_t(pltAUDIO_VOICE::STREAM_BLOCK_FRAMES));
        for (pltAUDIO_VOICE* voice : m_thread->streams)
            pltAudioVoiceFillStream(voice);
        alcRenderSamplesSOFT(static_cast<ALCdevice*>(m_device), block.data(), n);
        mixed += uint64_t(n);
    }
    return mixed;
}
