// The sound system's frame beside bare OpenAL Soft: 400 looping 3D sounds
// moving round two listeners, each frame placed anew, the listeners set and
// Update run with its virtual-voice pass (every 50 ms of the clock: about
// every third 16 ms frame), the quiet ones virtual; beside 400 OpenAL Soft
// sources moved and given a new gain every frame (what a game calling the
// library directly would do, without any voice management).
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system_kit.h"
#include "platform/audio/plt_audio.h"

namespace {

// Compares the per-frame cost of the engine's sound system, with its voice management, against
// moving the same number of raw OpenAL sources. The engine side needs files on disk, so a
// temporary folder is written first and the sound path pointed at it before the system starts.
// Time there is simulated: a global millisecond count is stepped by hand and read by the system
// through a callback, which makes its timed work follow frames, not the speed of the machine. Both
// sides move their sounds with the same path function.
constexpr int kSounds = 400;
constexpr uint64_t kFrameMs = 16;

// Advanced by kFrameMs before each Update; if it stood still, work that waits on the clock would
// not come due.
uint64_t gNow = 100000;
uint64_t Clock() { return gNow; }

// Where sound i is at frame time t: circles of 5 to 400 units.
void Place(int i, float t, float* out)
{
    // The index spreads the sounds over 80 radii, five sounds to each, and three heights. Sound 85
    // at time 0 has radius 30 and height 0. All turn at half a radian a second.
    const float a = float(i) * 0.37f + t * 0.5f;
    const float r = 5.0f + float(i % 80) * 5.0f;
    out[0] = r * std::cos(a);
    out[1] = float(i % 3) - 1.0f;
    out[2] = r * std::sin(a);
}

std::vector<float> Tone()
{
    std::vector<float> pcm(48000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / 48000.0f);
    return pcm;
}

// A sound folder of one looping 3D event, in the temporary folder while the
// benchmark runs.
struct FOLDER {
    std::filesystem::path path;
    FOLDER()
    {
        // The process id keeps two runs at the same time from writing to, or deleting, each
        // other's folder.
        path = std::filesystem::temp_directory_path() / ("tvx_snd_update_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // The unnamed stream is destroyed at the end of the statement, so the file is written and
        // closed before the next step.
        std::ofstream(path / "sound_config.ps") << "platforms = [\"pc\"]\n"
                                                   "localizations = { english = [\"en\", \"default\"] }\n"
                                                   "projects = [\"bench\"]\n"
                                                   "PC = { autoloadBanks = [\"bench\"] }\n"
                                                   "sound_categories = { effects = [\"sfx\"] }\n";
        // maxplay is below the 400 sounds started. min and max are the distances the OpenAL
        // sources get below.
        std::ofstream(path / "bench.sprj") << "sprj 1\ncategory sfx\nbank bench\ngroup g\n"
                                              "event g hum bank=bench sample=tone category=sfx mode=3d min=10 "
                                              "max=1000 loop=1 maxplay=256\n";
        std::vector<float> pcm = Tone();
        std::vector<uint8_t> wav, bank;
        std::string error;
        pltAudioEncode(pcm.data(), unsigned(pcm.size()), 1, 48000, pltAUDIO_CODEC_WAV, &wav);
        pltAudioPackBank({{"tone", wav}}, &bank, &error);
        // Binary mode, so that no byte of the bank is changed as a line ending.
        std::ofstream out(path / "bench.sbnk", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    }
    ~FOLDER() { std::filesystem::remove_all(path); }
};

// Teardown depends on scope: the system is destroyed at the inner brace, before the loader goes
// and the path is cleared, and the folder is deleted last, when the function returns. A failed
// start takes the if branch without returning, so this cleanup still runs.
void BM_sndUpdate400(benchmark::State& state)
{
    FOLDER folder;
    sndSoundPathText = dsSTRING(folder.path.string().c_str());
    psLoaderCreate();
    {
        snd::SYSTEM_KIT system(snd::SYSTEM_KIT::OUTPUT::LOOPBACK);
        // Set before Init, so the system does not start on another time source.
        system.SetClock(Clock);
        if (!system.Init(snd::INIT_SETTINGS{0, 0})) {
            state.SkipWithError("the sound system did not start");
        } else {
            system.SetListenersCount(2);
            system.UpdateListenersCount(2);
            std::vector<snd::BUFFER*> sounds;
            // Started a few a frame, as a level's sounds come in.
            for (int i = 0; i < kSounds; ++i) {
                snd::PLAY_PARAMS params;
                Place(i, 0.0f, params.position);
                // A null result is left out, so the list can be shorter than kSounds, and the
                // timed loop then places sounds by their slot in the list, not by the index they
                // started with.
                if (snd::BUFFER* sound = system.GetBuffer(dsSTRID("hum"), &params)) {
                    sound->Play();
                    sounds.push_back(sound);
                }
                // Runs after every eighth sound, i = 7, 15 and so on to 399: 50 updates, or 800 ms
                // on the simulated clock, before timing begins.
                if (i % 8 == 7) {
                    gNow += kFrameMs;
                    system.Update(0.016f);
                }
            }
            float t = 0.0f;
            const float still[3] = {0.0f, 0.0f, 0.0f};
            for (auto _ : state) {
                // Kept in step with the clock, 0.016 s to 16 ms, so the movement matches the time
                // the system sees.
                t += 0.016f;
                gNow += kFrameMs;
                for (size_t i = 0; i < sounds.size(); ++i) {
                    float p[3];
                    Place(int(i), t, p);
                    sounds[i]->SetPosVel(p, still);
                }
                for (int l = 0; l < 2; ++l) {
                    snd::LISTENER listener;
                    listener.index = l;
                    // Listener 0 stays at the origin while listener 1 slides along x between -100
                    // and 100, so the distances to the sounds keep changing.
                    listener.position[0] = l == 0 ? 0.0f : 100.0f * std::cos(t);
                    listener.forward[2] = -1.0f;
                    system.SetListener(listener);
                }
                system.Update(0.016f);
            }
            // These two are the state after the last frame, not averages over the run.
            state.counters["real"] = double(system.GetRealVoices());
            state.counters["virtual"] = double(system.GetVirtualCount());
            state.counters["us_per_frame"] = benchmark::Counter(
                double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            // Gives back the reference held on each sound since GetBuffer, while the system is
            // still running; Term comes after.
            for (snd::BUFFER* sound : sounds) {
                sound->Stop(true);
                sound->ReleaseBufferRef();
            }
            system.Term();
        }
    }
    psLoaderDestroy();
    sndSoundPathText = dsSTRING();
}
BENCHMARK(BM_sndUpdate400)->Unit(benchmark::kMicrosecond);

void BM_OpenALMoveGain400(benchmark::State& state)
{
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) {
        state.SkipWithError("no loopback device");
        return;
    }
    // Asks for enough mono sources for all 400 sounds, as each one needs its own here.
    ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                           ALC_FLOAT_SOFT,           ALC_FREQUENCY,   48000,
                           ALC_MONO_SOURCES,         kSounds,         0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<float> pcm = Tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, pcm.data(), ALsizei(pcm.size() * sizeof(float)), 48000);
    std::vector<ALuint> sources(kSounds);
    alGenSources(kSounds, sources.data());
    for (int i = 0; i < kSounds; ++i) {
        alSourcei(sources[size_t(i)], AL_BUFFER, ALint(buffer));
        alSourcei(sources[size_t(i)], AL_LOOPING, AL_TRUE);
        alSourcef(sources[size_t(i)], AL_REFERENCE_DISTANCE, 10.0f);
        alSourcef(sources[size_t(i)], AL_MAX_DISTANCE, 1000.0f);
        alSourcePlay(sources[size_t(i)]);
    }
    float t = 0.0f;
    // Nothing is rendered in this loop. On a loopback device that means no mixing, so the figure
    // is the cost of the property calls alone.
    for (auto _ : state) {
        t += 0.016f;
        for (int i = 0; i < kSounds; ++i) {
            float p[3];
            Place(i, t, p);
            alSource3f(sources[size_t(i)], AL_POSITION, p[0], p[1], p[2]);
            // The sine is shifted and halved to stay between 0 and 1, as OpenAL refuses a negative
            // gain. Adding i gives each source a different phase.
            alSourcef(sources[size_t(i)], AL_GAIN, 0.5f + 0.5f * std::sin(t + float(i)));
        }
        alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
        alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    }
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Same order as any OpenAL shutdown: sources, then their shared buffer, then the context once
    // it is no longer current, then the device.
    alDeleteSources(kSounds, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenALMoveGain400)->Unit(benchmark::kMicrosecond);

}   // namespace
