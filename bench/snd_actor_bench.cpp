// The actors' sound lists: 300 actors each start one grouped one-shot a
// second (about five a 16 ms frame, "maxNumPlayed" 1 and a "replace" rule
// to check), and every list runs its frame update (ended sounds dropped,
// the rest following the actor); then the sound system's Update. Through
// the kit-backed system on its loopback device. Microseconds per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system_kit.h"
#include "platform/audio/plt_audio.h"

namespace {

constexpr int kActors = 300;
constexpr uint64_t kFrameMs = 16;

uint64_t gNow = 100000;
uint64_t Clock() { return gNow; }

struct ACTOR {
    sndSOUND_LIST list;
    float position[3] = {0.0f, 0.0f, 0.0f};
};

bool Place(void* owner, dsSTRID, float out[3])
{
    const auto* actor = static_cast<const ACTOR*>(owner);
    for (int i = 0; i < 3; ++i)
        out[i] = actor->position[i];
    return true;
}

// One 3D one-shot of 400 ms in a temporary sound folder.
struct FOLDER {
    std::filesystem::path path;
    FOLDER()
    {
        path = std::filesystem::temp_directory_path() / ("tvx_snd_actor_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "sound_config.ps") << "platforms = [\"pc\"]\n"
                                                   "localizations = { english = [\"en\", \"default\"] }\n"
                                                   "projects = [\"bench\"]\n"
                                                   "PC = { autoloadBanks = [\"bench\"] }\n"
                                                   "sound_categories = { effects = [\"sfx\"] }\n";
        std::ofstream(path / "bench.sprj") << "sprj 1\ncategory sfx\nbank bench\ngroup g\n"
                                              "event g step bank=bench sample=tone category=sfx mode=3d min=10 "
                                              "max=1000 maxplay=512\n";
        std::vector<float> pcm(19200);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / 48000.0f);
        std::vector<uint8_t> wav, bank;
        std::string error;
        pltAudioEncode(pcm.data(), unsigned(pcm.size()), 1, 48000, pltAUDIO_CODEC_WAV, &wav);
        pltAudioPackBank({{"tone", wav}}, &bank, &error);
        std::ofstream out(path / "bench.sbnk", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    }
    ~FOLDER() { std::filesystem::remove_all(path); }
};

void BM_sndActorLists300(benchmark::State& state)
{
    FOLDER folder;
    sndSoundPathText = dsSTRING(folder.path.string().c_str());
    psLoaderCreate();
    {
        snd::SYSTEM_KIT system(snd::SYSTEM_KIT::OUTPUT::LOOPBACK);
        system.SetClock(Clock);
        snd::SetSystem(&system);
        if (!system.Init(snd::INIT_SETTINGS{0, 0})) {
            state.SkipWithError("the sound system did not start");
        } else {
            psSECTION params = psLOADER::Get()->ParseText(
                dsSTRING(
                    "sounds = { sounds_list = { step = {} }\n"
                    " sound_groups = { feet = { maxNumPlayed = 1; sndList = [\"step\"]; replace = [\"same\"] } } }"),
                "bench", "", "mem");
            sndSOUND_SET* set = sndSoundSetFromSection(nullptr, params);
            sndSOUND_DESC* desc = sndSoundSet::GetDesc(set, dsSTRID("step"));
            std::vector<std::unique_ptr<ACTOR>> actors;
            for (int i = 0; i < kActors; ++i) {
                actors.push_back(std::make_unique<ACTOR>());
                actors.back()->position[0] = float(i % 30) * 4.0f;
                actors.back()->position[2] = float(i / 30) * 4.0f;
            }
            int next = 0;
            uint64_t frame = 0;
            for (auto _ : state) {
                gNow += kFrameMs;
                ++frame;
                // 300 starts a second: 4.8 a frame.
                const int due = int((frame * kFrameMs * kActors) / 1000 - ((frame - 1) * kFrameMs * kActors) / 1000);
                for (int k = 0; k < due; ++k) {
                    ACTOR& actor = *actors[size_t(next)];
                    next = (next + 1) % kActors;
                    sndPLAY_PARAMS request;
                    actor.list.PlayDesc(&actor, set, desc, &request, dsSTRID(), &Place);
                }
                for (auto& actor : actors) {
                    actor->position[1] = std::sin(float(frame) * 0.01f);
                    actor->list.Update(actor.get(), &Place, 0.016f);
                }
                system.Update(0.016f);
            }
            int playing = 0;
            for (auto& actor : actors)
                playing += actor->list.Count();
            state.counters["playing"] = double(playing);
            state.counters["us_per_frame"] = benchmark::Counter(
                double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            for (auto& actor : actors)
                actor->list.StopAll();
            if (desc)
                desc->Release();
            set->Release();
            system.Term();
        }
        snd::SetSystem(nullptr);
    }
    psLoaderDestroy();
    sndSoundPathText = dsSTRING();
}
BENCHMARK(BM_sndActorLists300)->Unit(benchmark::kMicrosecond);

}   // namespace
