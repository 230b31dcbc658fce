// The actors' sound lists: 300 actors each start one grouped one-shot a
// second (about five a 16 ms frame, "maxNumPlayed" 1 and a "replace" rule
// to check), and every list runs its frame update (ended sounds dropped,
// the rest following the actor). The sounds come from a sound system that
// only keeps their flags and ends each after 400 ms, so that the figure is
// the lists' own work (bench/snd_update_bench.cpp measures the kit's
// frame). Microseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_list.h"

namespace {

constexpr int kActors = 300;
constexpr int kFramesPlayed = 25;   // 400 ms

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

struct FLAG_SOUND final : snd::BUFFER {
    void Play() override { m_flags = (m_flags | snd::BUFFER_PLAYING) & ~snd::BUFFER_FINISHED; }
    void Stop(bool) override { m_flags = (m_flags & ~snd::BUFFER_PLAYING) | snd::BUFFER_FINISHED; }
    int32_t framesLeft = 0;
};

// Sounds from a pool; Update ends those whose time is up, and a sound no
// longer held goes back to the pool.
struct FLAG_SYSTEM final : snd::SYSTEM {
    bool GetInfo(dsSTRID id, snd::SOUND_INFO* info, dsVECTOR<dsSTRING>*) override
    {
        info->id = id;
        info->length = 400;
        return true;
    }
    snd::BUFFER* GetBuffer(dsSTRID, const snd::PLAY_PARAMS*) override
    {
        FLAG_SOUND* sound = nullptr;
        for (auto& s : pool)
            if (s->GetRefCount() <= 0) {
                sound = s.get();
                break;
            }
        if (!sound) {
            pool.push_back(std::make_unique<FLAG_SOUND>());
            sound = pool.back().get();
        }
        sound->Stop(true);
        sound->framesLeft = kFramesPlayed;
        sound->AddBufferRef();
        return sound;
    }
    bool Update(float) override
    {
        for (auto& s : pool)
            if (s->TestFlags(snd::BUFFER_PLAYING) && --s->framesLeft <= 0)
                s->Stop(true);
        return true;
    }
    std::vector<std::unique_ptr<FLAG_SOUND>> pool;
};

void BM_sndActorLists300(benchmark::State& state)
{
    psLoaderCreate();
    {
        FLAG_SYSTEM system;
        snd::SetSystem(&system);
        {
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
                ++frame;
                // 300 starts a second: 4.8 a frame.
                const int due = int((frame * 16 * kActors) / 1000 - ((frame - 1) * 16 * kActors) / 1000);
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
            for (auto& actor : actors)
                actor->list.StopAll();
            if (desc)
                desc->Release();
            set->Release();
        }
        snd::SetSystem(nullptr);
    }
    psLoaderDestroy();
}
BENCHMARK(BM_sndActorLists300)->Unit(benchmark::kMicrosecond);

}   // namespace
