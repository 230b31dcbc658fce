// Voices over OpenAL Soft sources: memory buffers, queued stream blocks,
// gains, positions relative to a listener and the EFX filters of occlusion.
#include "platform/audio/plt_audio_voice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Interleaved frames downmixed to one or two channels; false when the
// memory is refused.
bool Downmix(const float* in, unsigned frames, unsigned channels, unsigned outChannels, pltAUDIO_ARRAY<float>* out)
{
    if (!out->resize(size_t(frames) * outChannels))
        return false;
    for (unsigned f = 0; f < frames; ++f) {
        const float* frame = in + size_t(f) * channels;
        // One output channel gets the mean of all inputs, so 0.6 and 0.2 give 0.4 and the sum
        // can't exceed the loudest input. Two outputs keep the first two channels and drop the
        // rest, or repeat a single one.
        if (outChannels == 1) {
            float sum = 0;
            for (unsigned c = 0; c < channels; ++c)
                sum += frame[c];
            (*out)[f] = sum / float(channels);
        } else {
            (*out)[size_t(f) * 2] = frame[0];
            (*out)[size_t(f) * 2 + 1] = channels > 1 ? frame[1] : frame[0];
        }
    }
    return true;
}

// The index of a stream buffer among the voice's.
int VoiceBlockIndex(const pltAUDIO_VOICE* voice, ALuint buffer)
{
    for (int i = 0; i < pltAUDIO_VOICE::STREAM_BUFFERS; ++i)
        if (voice->streamBuffers[i] == buffer)
            return i;
    // Not reached in practice: the callers pass names that came from streamBuffers.
    return 0;
}

// Any count but 1 is taken as stereo, so callers pass the output's channel count and not the
// sample's.
ALenum Format(unsigned channels) { return channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32; }

}   // namespace

// Needs a current context. A slot of 0 means no EFX: the filters stay 0, which
// pltAudioVoiceSetOcclusion takes as the sign to do nothing.
bool pltAudioVoiceCreate(pltAUDIO_VOICE* voice, unsigned reverbSlot)
{
    // Drops an error left by earlier calls, so the checks below speak for this voice.
    alGetError();
    alGenSources(1, &voice->source);
    if (alGetError() != AL_NO_ERROR)
        return false;
    alGenBuffers(pltAUDIO_VOICE::STREAM_BUFFERS, voice->streamBuffers);
    if (reverbSlot) {
        alGenFilters(1, &voice->directFilter);
        alFilteri(voice->directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alGenFilters(1, &voice->sendFilter);
        alFilteri(voice->sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
    // Zero occlusion still has work to do: it connects the source's send to the reverb slot.
    pltAudioVoiceSetOcclusion(voice, 0, 0, reverbSlot);
    if (alGetError() != AL_NO_ERROR) {
        pltAudioVoiceDestroy(voice);
        return false;
    }
    return true;
}

void pltAudioVoiceDestroy(pltAUDIO_VOICE* voice)
{
    // The reset detaches the buffers, as OpenAL won't delete one that a source still holds.
    pltAudioVoiceReset(voice);
    alDeleteSources(1, &voice->source);
    alDeleteBuffers(pltAUDIO_VOICE::STREAM_BUFFERS, voice->streamBuffers);
    if (voice->directFilter)
        alDeleteFilters(1, &voice->directFilter);
    if (voice->sendFilter)
        alDeleteFilters(1, &voice->sendFilter);
    voice->source = voice->directFilter = voice->sendFilter = 0;
}

// Returns a voice to its unused state. For a streaming voice the stream thread must be kept out,
// since the stream is destroyed here; ReleaseVoice holds the lock for that and Close has joined
// the thread.
void pltAudioVoiceReset(pltAUDIO_VOICE* voice)
{
    voice->playing = false;
    // Stopping comes first: OpenAL rejects a change of AL_BUFFER on a playing source.
    alSourceStop(voice->source);
    // Buffer 0 detaches a memory buffer and empties a stream's queue alike.
    alSourcei(voice->source, AL_BUFFER, 0);
    alSourcei(voice->source, AL_LOOPING, AL_FALSE);
    // Let go after the source has dropped the buffer, because the last reference deletes it.
    voice->memory.reset();
    voice->stream.reset();
    voice->streamDone = false;
    voice->starved = false;
    // Matches neither 0 nor 1, so the next pltAudioVoiceSetSpatial writes all its settings.
    voice->is3D = -1;
    voice->memoryFrames = voice->memoryRate = 0;
    std::fill(voice->blockFrames, voice->blockFrames + pltAUDIO_VOICE::STREAM_BUFFERS, 0u);
    voice->streamPlayedFrames = 0;
    voice->streamQueuedFrames = 0;
}

// Runs when the last voice or other holder lets go. An id of 0 marks a buffer that was never made.
pltAUDIO_SAMPLE_BUFFER::~pltAUDIO_SAMPLE_BUFFER()
{
    if (id)
        alDeleteBuffers(1, &id);
}

// Returns null when memory or OpenAL fails. OpenAL copies the samples during alBufferData, so
// neither pcm nor the downmix has to outlive the call, and several voices can share the buffer.
std::shared_ptr<pltAUDIO_SAMPLE_BUFFER> pltAudioMakeSampleBuffer(const float* pcm, unsigned frames, unsigned channels,
                                                                 unsigned rate, unsigned outChannels)
{
    // Frames already in the output's layout go to OpenAL as they are.
    pltAUDIO_ARRAY<float> mixed(pltAUDIO_MEMORY_SAMPLE | pltAUDIO_MEMORY_DISCARD);
    const float* data = pcm;
    if (channels != outChannels) {
        if (!Downmix(pcm, frames, channels, outChannels, &mixed))
            return nullptr;
        data = mixed.data();
    }
    auto memory = std::make_shared<pltAUDIO_SAMPLE_BUFFER>();
    alGetError();
    alGenBuffers(1, &memory->id);
    if (alGetError() != AL_NO_ERROR) {
        memory->id = 0;
        return nullptr;
    }
    // The sample's own rate: OpenAL resamples from the buffer's frequency.
    alBufferData(memory->id, Format(outChannels), data, ALsizei(size_t(frames) * outChannels * sizeof(float)),
                 ALsizei(rate));
    // On this path the buffer exists, and the shared_ptr deletes it on the way out.
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    memory->frames = frames;
    memory->rate = rate;
    return memory;
}

// The source must not be playing, or OpenAL refuses the new buffer. A null buffer returns false
// and changes nothing.
bool pltAudioVoiceSetMemory(pltAUDIO_VOICE* voice, std::shared_ptr<pltAUDIO_SAMPLE_BUFFER> memory)
{
    if (!memory)
        return false;
    alGetError();
    alSourcei(voice->source, AL_BUFFER, 0);
    alSourcei(voice->source, AL_BUFFER, ALint(memory->id));
    voice->memoryFrames = memory->frames;
    voice->memoryRate = memory->rate;
    // The reference goes after the source took the buffer: a buffer the
    // voice held before is let go only once nothing plays it.
    voice->memory = std::move(memory);
    return alGetError() == AL_NO_ERROR;
}

// Takes back the blocks that have been played, refills them and queues them again. At the end of
// the data or on an error streamDone is set, and the blocks still queued play out. The system
// calls it with the stream lock held.
void pltAudioVoiceFillStream(pltAUDIO_VOICE* voice)
{
    pltAUDIO_STREAM* s = voice->stream.get();
    if (!s || voice->streamDone)
        return;
    std::vector<ALuint> free;
    ALint queued = 0;
    ALint processed = 0;
    alGetSourcei(voice->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(voice->source, AL_BUFFERS_PROCESSED, &processed);
    // An empty queue means that nothing has been queued yet, so all the voice's buffers are free
    // to fill.
    if (queued == 0) {
        free.assign(voice->streamBuffers, voice->streamBuffers + pltAUDIO_VOICE::STREAM_BUFFERS);
    } else {
        free.resize(size_t(processed));
        if (processed > 0) {
            // The played blocks move from the queue to the frames before it
            // together with the source's offset.
            voice->positionSeq.fetch_add(1);
            alSourceUnqueueBuffers(voice->source, processed, free.data());
            for (ALuint buffer : free) {
                const unsigned n = voice->blockFrames[VoiceBlockIndex(voice, buffer)];
                voice->streamPlayedFrames += n;
                voice->streamQueuedFrames -= n;
            }
            voice->positionSeq.fetch_add(1);
        }
    }
    if (!free.empty() && !s->decoded.resize(size_t(pltAUDIO_VOICE::STREAM_BLOCK_FRAMES) * s->sample.channels)) {
        s->error = pltAUDIO_ERR_MEMORY;
        voice->streamDone = true;
    }
    for (ALuint buffer : free) {
        if (voice->streamDone)
            break;
        unsigned n = s->Decode(s->decoded.data(), pltAUDIO_VOICE::STREAM_BLOCK_FRAMES);
        // Decode may return a short last block, which is queued at its real length. Downmix sizes
        // mixed to those n frames, and the upload below relies on that size.
        if (n == 0 || !Downmix(s->decoded.data(), n, s->sample.channels, s->outChannels, &s->mixed)) {
            if (n != 0)
                s->error = pltAUDIO_ERR_MEMORY;
            voice->streamDone = true;
            break;
        }
        // The effects work in place on the downmixed block, so they see the output's channel
        // count.
        if (!s->dsps.empty())
            pltAudioDspProcess(s->dsps, s->mixed.data(), n, s->outChannels, s->sample.rate);
        alBufferData(buffer, Format(s->outChannels), s->mixed.data(), ALsizei(s->mixed.size() * sizeof(float)),
                     ALsizei(s->sample.rate));
        // The counters and the queue change together here as well; decoding and uploading stay
        // outside, so a reader is not held up by them.
        voice->positionSeq.fetch_add(1);
        alSourceQueueBuffers(voice->source, 1, &buffer);
        voice->blockFrames[VoiceBlockIndex(voice, buffer)] = n;
        voice->streamQueuedFrames += n;
        voice->positionSeq.fetch_add(1);
    }
    // A stream that ran dry before its end resumes once it has data again.
    ALint state = 0;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    // The playing flag tells a source that ran dry from one stopped by pltAudioVoiceStop, which
    // must stay silent.
    if (voice->playing && state == AL_STOPPED && !voice->streamDone) {
        voice->starved = true;
        alSourcePlay(voice->source);
    }
}

// The time offset is for memory voices; a stream begins at the position it was opened with. OpenAL
// keeps an offset set on a source that has not started and applies it at the play.
void pltAudioVoicePlay(pltAUDIO_VOICE* voice, float timeOffset)
{
    voice->playing = true;
    if (timeOffset > 0 && !voice->stream)
        alSourcef(voice->source, AL_SEC_OFFSET, timeOffset);
    alSourcePlay(voice->source);
}

void pltAudioVoiceStop(pltAUDIO_VOICE* voice)
{
    // Cleared before the source stops, so the stream thread does not take the stop for a stream
    // run dry and start it again.
    voice->playing = false;
    alSourceStop(voice->source);
}

// Acts only on a matching state: resuming a voice that was never started or has ended does not
// start it.
void pltAudioVoicePause(pltAUDIO_VOICE* voice, bool paused)
{
    ALint state = 0;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING) {
        voice->playing = false;
        alSourcePause(voice->source);
    } else if (!paused && state == AL_PAUSED) {
        voice->playing = true;
        alSourcePlay(voice->source);
    }
}

// A stream loops in its decoder. AL_LOOPING would repeat the queued blocks instead and never
// report them as played. Blocks already queued are not changed by the new setting.
void pltAudioVoiceSetLoop(pltAUDIO_VOICE* voice, bool loop)
{
    if (voice->stream)
        voice->stream->loop = loop;
    else
        alSourcei(voice->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// OpenAL rejects a negative gain and a pitch of 0 or less, so both are brought into range instead
// of being lost.
void pltAudioVoiceSetGainPitch(pltAUDIO_VOICE* voice, float gain, float pitch)
{
    alSourcef(voice->source, AL_GAIN, gain < 0 ? 0 : gain);
    alSourcef(voice->source, AL_PITCH, pitch < 0.01f ? 0.01f : pitch > 16.0f ? 16.0f : pitch);
}

// The position is relative to a listener the caller has chosen, so OpenAL's own listener takes no
// part. OpenAL places mono buffers only; a two-channel buffer plays without regard to position.
void pltAudioVoiceSetSpatial(pltAUDIO_VOICE* voice, bool is3D, const pltVEC3& rel, float minDistance, float maxDistance)
{
    // Distance settings are written only when they differ from the last ones, while the position
    // is written at each call.
    if (voice->is3D != int(is3D) ||
        (is3D && (voice->minDistance != minDistance || voice->maxDistance != maxDistance))) {
        alSourcei(voice->source, AL_SOURCE_RELATIVE, AL_TRUE);
        // With rolloff 1, a minimum of 2 and a distance of 8, the gain is 2 / (2 + 6) = 0.25.
        // Rolloff 0 together with position 0 gives a 2D voice its full level.
        alSourcef(voice->source, AL_ROLLOFF_FACTOR, is3D ? 1.0f : 0.0f);
        if (is3D) {
            // The reference distance is the numerator of that formula, so it is kept above 0.
            alSourcef(voice->source, AL_REFERENCE_DISTANCE, minDistance > 0 ? minDistance : 0.001f);
            // The far limit never falls below the near one.
            alSourcef(voice->source, AL_MAX_DISTANCE, maxDistance > minDistance ? maxDistance : minDistance);
        }
        voice->is3D = int(is3D);
        voice->minDistance = minDistance;
        voice->maxDistance = maxDistance;
    }
    if (is3D)
        alSource3f(voice->source, AL_POSITION, rel.x, rel.y, rel.z);
    else
        alSource3f(voice->source, AL_POSITION, 0, 0, 0);
}

// Here 0 is open and 1 is shut, with values outside that range clamped. A source copies a filter's
// settings when the filter is attached, so the gains are set first and the filter is attached
// again on each call.
void pltAudioVoiceSetOcclusion(pltAUDIO_VOICE* voice, float direct, float reverb, unsigned reverbSlot)
{
    if (!voice->directFilter)
        return;
    float dry = 1 - (direct < 0 ? 0 : direct > 1 ? 1 : direct);
    float wet = 1 - (reverb < 0 ? 0 : reverb > 1 ? 1 : reverb);
    // Occlusion lowers the level and, more, the highs.
    alFilterf(voice->directFilter, AL_LOWPASS_GAIN, dry);
    // The high-frequency gain multiplies the overall one: at direct 0.5 the lows pass at 0.5 and
    // the highs at 0.5 * 0.25 = 0.125.
    alFilterf(voice->directFilter, AL_LOWPASS_GAINHF, dry * dry);
    // No occlusion: no filter to run.
    alSourcei(voice->source, AL_DIRECT_FILTER, dry < 1 ? ALint(voice->directFilter) : AL_FILTER_NULL);
    alFilterf(voice->sendFilter, AL_LOWPASS_GAIN, wet);
    alFilterf(voice->sendFilter, AL_LOWPASS_GAINHF, wet * wet);
    // Send 0 is the one auxiliary send that Init asks of the context.
    alSource3i(voice->source, AL_AUXILIARY_SEND_FILTER, ALint(reverbSlot), 0,
               wet < 1 ? ALint(voice->sendFilter) : AL_FILTER_NULL);
}

bool pltAudioVoiceEnded(pltAUDIO_VOICE* voice)
{
    ALint state = 0;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED)
        return false;
    // Not started yet: this counts as ended unless a play has been marked.
    if (state == AL_INITIAL)
        return !voice->playing;
    // The source has stopped. A memory voice is then over, but a stream may only be waiting for
    // data, so it ends when its decoder is done or it was stopped on purpose.
    return !voice->stream || voice->streamDone || !voice->playing;
}

// Gives the frame within the sample, at the sample's own rate; false means that nothing is loaded.
// It takes no lock, so the caller must keep the voice from being released meanwhile.
bool pltAudioVoicePosition(pltAUDIO_VOICE* voice, uint64_t* frame, unsigned* rate)
{
    const pltAUDIO_STREAM* s = voice->stream.get();
    *frame = 0;
    *rate = s ? s->sample.rate : voice->memoryRate;
    if (*rate == 0)
        return false;
    uint64_t played = 0, queued = 0;
    ALint offset = 0, state = 0;
    // Reads again until the count is even and the same before and after, which proves that the
    // counters and the source's offset belong together.
    for (;;) {
        const unsigned seq = voice->positionSeq.load();
        if (seq & 1) {
            std::this_thread::yield();
            continue;
        }
        played = voice->streamPlayedFrames.load();
        queued = voice->streamQueuedFrames.load();
        alGetSourcei(voice->source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
        if (voice->positionSeq.load() == seq)
            break;
    }
    if (!s) {
        // A stopped source answers offset 0: a memory voice stops only at
        // its end (a stop by the event releases the voice).
        *frame = state == AL_STOPPED ? voice->memoryFrames : uint64_t(offset < 0 ? 0 : offset);
        return true;
    }
    // The length the decoder reported wins over the bank entry's, so wrapping follows what is
    // really played.
    const uint64_t pass = s->passFrames.load() ? s->passFrames.load() : s->sample.frames;
    // A stopped stream has played every block still queued: at its end, or
    // starved until the next blocks come.
    uint64_t at = played + (state == AL_STOPPED ? queued : uint64_t(offset < 0 ? 0 : offset));
    // A finished stream reports its full length, which the remainder below would turn into 0.
    // While looping, with a pass of 48000, 90000 played and offset 10000, the answer is 100000 -
    // 96000 = 4000.
    if (state == AL_STOPPED && voice->streamDone && !s->loop.load())
        at = pass;
    else if (pass > 0)
        at %= pass;   // a loop (or a sustain loop left) goes round at the pass's length
    *frame = at;
    return true;
}
