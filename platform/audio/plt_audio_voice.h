// The kit's voices: one OpenAL source each with its dry and reverb-send
// filters, fed from a sample held in memory or from a stream. Called by the
// low-level system and the event system; fill runs on the stream thread.
#pragma once

#include "platform/audio/plt_audio_internal.h"

bool pltAudioVoiceCreate(pltAUDIO_VOICE* voice, unsigned reverbSlot);
void pltAudioVoiceDestroy(pltAUDIO_VOICE* voice);
// Stops the voice and detaches its data: ready for the next event.
void pltAudioVoiceReset(pltAUDIO_VOICE* voice);
// Decoded frames downmixed to outChannels (1 or 2) in a new OpenAL buffer;
// null when OpenAL or the memory refuses them.
std::shared_ptr<pltAUDIO_SAMPLE_BUFFER> pltAudioMakeSampleBuffer(const float* pcm, unsigned frames, unsigned channels,
                                                                 unsigned rate, unsigned outChannels);
// Attaches a sample's buffer (which the voice then holds a reference to).
bool pltAudioVoiceSetMemory(pltAUDIO_VOICE* voice, std::shared_ptr<pltAUDIO_SAMPLE_BUFFER> memory);
// Unqueues played blocks and queues newly decoded ones (stream thread).
void pltAudioVoiceFillStream(pltAUDIO_VOICE* voice);
void pltAudioVoicePlay(pltAUDIO_VOICE* voice, float timeOffset);
void pltAudioVoiceStop(pltAUDIO_VOICE* voice);
void pltAudioVoicePause(pltAUDIO_VOICE* voice, bool paused);
void pltAudioVoiceSetLoop(pltAUDIO_VOICE* voice, bool loop);
void pltAudioVoiceSetGainPitch(pltAUDIO_VOICE* voice, float gain, float pitch);
// rel: the position in the nearest listener's frame (x right, y up, -z ahead).
void pltAudioVoiceSetSpatial(pltAUDIO_VOICE* voice, bool is3D, const pltVEC3& rel, float minDistance,
                             float maxDistance);
void pltAudioVoiceSetOcclusion(pltAUDIO_VOICE* voice, float direct, float reverb, unsigned reverbSlot);
// True once the voice has played all it had (a stream: to its end).
bool pltAudioVoiceEnded(pltAUDIO_VOICE* voice);
// The frame the voice plays within its sample (wrapped at the sample's
// length while looping; the length once ended) and the sample's rate; false
// for a voice with no sample.
bool pltAudioVoicePosition(pltAUDIO_VOICE* voice, uint64_t* frame, unsigned* rate);
