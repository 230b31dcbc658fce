// The audio kit's mixing and decoding beside the libraries a user would call
// directly: 64 moving 3D sources mixed 1,024 frames at a time through the
// kit (events, nearest-listener placement, update, loopback render) beside
// the same scene through bare OpenAL Soft calls (the kit mixes through
// OpenAL Soft: the pair is the kit's overhead over it); an Ogg Vorbis entry decoded
// through the kit's file callbacks and libsndfile beside libvorbisfile's own
// reads of the same bytes.
#include "platform/audio/plt_audio.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef TVX_HAVE_VORBISFILE
#include <vorbis/vorbisfile.h>
#endif

namespace {

// Measures a moving 3D mix and a Vorbis decode through the audio kit, each beside direct library
// calls doing the same job. The kit reads its project and banks through callbacks over byte
// vectors held in memory, so no disk access enters the figures. Those vectors are built once, by
// whichever benchmark needs them first, and are shared by the later ones. Both mixes use the same
// tone, the same paths and the same block size, and set up their sources before the timed loop.
constexpr int kSources = 64;
constexpr int kBlock = 1024;
constexpr unsigned kToneFrames = 48000;

// File name to contents. Open cursors point at these vectors; a std::map does not move its values
// when others are added, but erasing or refilling an entry would break a cursor still open on it.
std::map<std::string, std::vector<uint8_t>> gFiles;

// A read position over borrowed bytes. pos never passes the size, which the unsigned subtraction
// in the read functions relies on.
struct CURSOR {
    const std::vector<uint8_t>* bytes;
    unsigned pos;
};

pltAUDIO_RESULT Open(const char* name, unsigned* size, void** handle, void**)
{
    // Uses find, not operator[], so that asking for an unknown name does not add an empty file.
    auto it = gFiles.find(name);
    if (it == gFiles.end())
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    *size = unsigned(it->second.size());
    *handle = new CURSOR{&it->second, 0};
    return pltAUDIO_OK;
}

pltAUDIO_RESULT Close(void* handle, void*)
{
    delete static_cast<CURSOR*>(handle);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT Read(void* handle, void* buffer, unsigned count, unsigned* got, void*)
{
    auto* c = static_cast<CURSOR*>(handle);
    // Cut to what is left, and a short count is reported as end of file with the bytes still
    // delivered. At position 90 of 100, a request for 20 copies 10 and returns the error; a
    // request for 10 returns OK, and only the next one fails.
    unsigned n = std::min<unsigned>(count, unsigned(c->bytes->size()) - c->pos);
    if (n)
        std::memcpy(buffer, c->bytes->data() + c->pos, n);
    c->pos += n;
    *got = n;
    return n < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
}

pltAUDIO_RESULT Seek(void* handle, unsigned position, void*)
{
    auto* c = static_cast<CURSOR*>(handle);
    // A position equal to the size is accepted and leaves nothing to read; beyond it the cursor
    // stays where it was.
    if (position > c->bytes->size())
        return pltAUDIO_ERR_FILE_EOF;
    c->pos = position;
    return pltAUDIO_OK;
}

pltAUDIO_FILE_CALLBACKS Files()
{
    pltAUDIO_FILE_CALLBACKS f;
    f.open = Open;
    f.close = Close;
    f.read = Read;
    f.seek = Seek;
    f.blockAlign = 2048;
    return f;
}

// One second at 48,000 Hz holds exactly 440 cycles, so the looping sources join end to start
// without a jump.
std::vector<float> Tone()
{
    std::vector<float> pcm(kToneFrames);
    for (unsigned i = 0; i < kToneFrames; ++i)
        pcm[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / 48000.0f);
    return pcm;
}

void MakeFiles()
{
    // Keeps the encoding to one run however many benchmarks call this.
    if (!gFiles.empty())
        return;
    std::vector<float> pcm = Tone();
    std::vector<uint8_t> wav, ogg;
    pltAudioEncode(pcm.data(), kToneFrames, 1, 48000, pltAUDIO_CODEC_WAV, &wav);
    pltAudioEncode(pcm.data(), kToneFrames, 1, 48000, pltAUDIO_CODEC_VORBIS, &ogg);
    std::string error;
    pltAudioPackBank({{"tone", wav}}, &gFiles["tones.sbnk"], &error);
    pltAudioPackBank({{"tone", ogg}}, &gFiles["vorbis.sbnk"], &error);
    // The same Ogg bytes that went into the bank, so both decoders work on identical data.
    gFiles["tone.ogg"] = ogg;
    // maxplay matches kSources so that every source can have its own playing event, and min and
    // max match the reference and maximum distances given to OpenAL below. Looping keeps the
    // sources from running out during a long run.
    const char* project = "sprj 1\nbank tones\ngroup g\nevent g e bank=tones sample=tone mode=3d min=1 max=200 "
                          "loop=1 maxplay=64\n";
    gFiles["mix.sprj"].assign(project, project + std::strlen(project));
}

// Where source i is at time t: circles round the listener.
pltVEC3 Place(int i, float t)
{
    // Radii run from 2 to 17 and heights from -1 to 1. Source 20 at time 0 has angle 2, radius 6
    // and height 1.
    float a = float(i) * 0.1f + t;
    float r = 2.0f + float(i % 16);
    return {r * std::cos(a), float(i % 3) - 1.0f, r * std::sin(a)};
}

void BM_pltAudioMix64(benchmark::State& state)
{
    MakeFiles();
    pltAUDIO_EVENT_SYSTEM kit;
    // Has to come before Load, which finds its project only through these callbacks.
    kit.GetSystemObject()->SetFileSystem(Files());
    pltAUDIO_EVENT_PROJECT* project = nullptr;
    pltAUDIO_EVENT_GROUP* group = nullptr;
    if (kit.Init(kSources, pltAUDIO_OUTPUT_LOOPBACK) != pltAUDIO_OK || kit.Load("mix", &project) != pltAUDIO_OK ||
        project->GetGroupByIndex(0, false, &group) != pltAUDIO_OK) {
        state.SkipWithError("no loopback device");
        return;
    }
    std::vector<pltAUDIO_EVENT*> events;
    for (int i = 0; i < kSources; ++i) {
        pltAUDIO_EVENT* e = nullptr;
        group->GetEventByIndex(0, pltAUDIO_EVENT_DEFAULT, &e);
        // Placed before Start, so no event begins at a default position.
        pltVEC3 at = Place(i, 0);
        e->Set3DAttributes(&at, nullptr);
        e->Start();
        events.push_back(e);
    }
    std::vector<float> out(size_t(kBlock) * 2);
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        for (int i = 0; i < kSources; ++i) {
            pltVEC3 at = Place(i, t);
            events[size_t(i)]->Set3DAttributes(&at, nullptr);
        }
        kit.Update();
        kit.GetSystemObject()->Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    // A rate inverted is time divided by iterations, in seconds: 1,000 blocks in 0.25 s give
    // 0.00025, or 250 microseconds a block.
    state.counters["us_per_block"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_pltAudioMix64)->Unit(benchmark::kMicrosecond);

void BM_OpenALMix64(benchmark::State& state)
{
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) {
        state.SkipWithError("no loopback device");
        return;
    }
    // Key and value pairs closed by a 0. The format fixed here, stereo floats at 48,000 Hz, is
    // what the render call writes, so the output vector must hold two floats a frame.
    ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                           ALC_STEREO_SOFT,
                           ALC_FORMAT_TYPE_SOFT,
                           ALC_FLOAT_SOFT,
                           ALC_FREQUENCY,
                           48000,
                           ALC_HRTF_SOFT,
                           ALC_FALSE,
                           ALC_MONO_SOURCES,
                           kSources,
                           0};
    ALCcontext* context = alcCreateContext(device, attributes);
    // The al calls that follow act on the current context, so this must precede them.
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<float> pcm = Tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes. Mono matters: OpenAL does not place multichannel buffers in 3D by
    // default. All 64 sources share this one buffer.
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, pcm.data(), ALsizei(pcm.size() * sizeof(float)), 48000);
    ALuint sources[kSources];
    alGenSources(kSources, sources);
    for (int i = 0; i < kSources; ++i) {
        alSourcei(sources[i], AL_BUFFER, ALint(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSourcef(sources[i], AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(sources[i], AL_MAX_DISTANCE, 200.0f);
        pltVEC3 at = Place(i, 0);
        alSource3f(sources[i], AL_POSITION, at.x, at.y, at.z);
        alSourcePlay(sources[i]);
    }
    std::vector<float> out(size_t(kBlock) * 2);
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        for (int i = 0; i < kSources; ++i) {
            pltVEC3 at = Place(i, t);
            alSource3f(sources[i], AL_POSITION, at.x, at.y, at.z);
        }
        // A loopback device mixes only when asked, so this call is where the block's mixing
        // happens. Its count is in frames, not floats.
        alcRenderSamplesSOFT(device, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["us_per_block"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Sources go before the buffer, since a buffer still attached to a source cannot be deleted.
    // The context is released before it is destroyed, and the device closes last.
    alDeleteSources(kSources, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenALMix64)->Unit(benchmark::kMicrosecond);

void BM_pltAudioDecodeVorbis(benchmark::State& state)
{
    MakeFiles();
    for (auto _ : state) {
        // A new bank each time, so every iteration opens, reads and decodes from the start;
        // freeing the decoded samples is timed as well.
        pltAUDIO_BANK bank;
        std::string error;
        if (pltAudioLoadBank(Files(), "vorbis.sbnk", false, &bank, &error) != pltAUDIO_OK) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(bank.pcm[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kToneFrames);
}
BENCHMARK(BM_pltAudioDecodeVorbis)->Unit(benchmark::kMicrosecond);

#ifdef TVX_HAVE_VORBISFILE
// Follows fread: returns whole items, and 0 at the end of the data. The size test avoids dividing
// by zero.
size_t OggRead(void* out, size_t size, size_t count, void* source)
{
    auto* c = static_cast<CURSOR*>(source);
    size_t n = std::min(size * count, c->bytes->size() - c->pos);
    std::memcpy(out, c->bytes->data() + c->pos, n);
    c->pos += unsigned(n);
    return size ? n / size : 0;
}

void BM_vorbisfileDecode(benchmark::State& state)
{
    MakeFiles();
    const std::vector<uint8_t>& ogg = gFiles["tone.ogg"];
    std::vector<float> pcm(kToneFrames);
    for (auto _ : state) {
        CURSOR cursor{&ogg, 0};
        OggVorbis_File file;
        // Without a seek callback libvorbisfile treats the data as a plain stream, and without a
        // close callback it leaves the cursor on the stack alone.
        ov_callbacks callbacks = {OggRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("libvorbisfile refuses the file");
            return;
        }
        size_t done = 0;
        int section = 0;
        float** channels = nullptr;
        // Each call returns at most the frames asked for, 0 at the end or a negative error, and
        // the last two stop the loop. Asking for no more than the space left keeps the copy inside
        // pcm. The samples belong to the decoder, hence the copy, and channel 0 is enough for a
        // mono file.
        for (long n; done < kToneFrames && (n = ov_read_float(&file, &channels, int(kToneFrames - done), &section)) > 0;
             done += size_t(n))
            std::memcpy(pcm.data() + done, channels[0], size_t(n) * sizeof(float));
        ov_clear(&file);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kToneFrames);
}
BENCHMARK(BM_vorbisfileDecode)->Unit(benchmark::kMicrosecond);
#endif

}   // namespace
