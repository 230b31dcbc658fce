// One applied cinematic frame: 50 actor items of 3 anim tracks each posed on
// their body sets, beside applying the same animation changes to the same
// body sets directly.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/level/gs_vavozu_sys.h"
#include "tests/level/gs_vavozu_fake_host.h"

namespace {

using namespace vavozu_test;

constexpr int kItems = 50;
constexpr int kTracks = 3;

std::string Description()
{
    std::string text = "frames = 1000\nitems = [\n";
    for (int i = 0; i < kItems; ++i) {
        text += "{ type = \"actor\"; name = \"a" + std::to_string(i) + "\"; childs = [\n";
        for (int t = 0; t < kTracks; ++t)
            text += "  { type = \"anim_track\"; events = [ { animName = \"anim" + std::to_string(t) +
                    "\"; type = \"direct\"; animLoop = 1; start = 0; end = 1000 } ] }\n";
        text += "] }\n";
    }
    return text + "]\n";
}

struct SCENE {
    SCENE()
    {
        sslGetSystem()->Init();
        actor = &host.Add("cine", Description());
        for (int i = 0; i < kItems; ++i) {
            std::string name = std::to_string(i);
            name.insert(0, 1, 'a');
            FAKE_ENTITY& entity = host.Add(name);
            entity.body = std::make_unique<FAKE_BODY_SET>();
            for (int t = 0; t < kTracks; ++t)
                entity.body->AddAnim(("anim" + std::to_string(t)).c_str(), 60.0f);
        }
        system.StartLocal({actor, dsSTRING("cine")});
    }
    ~SCENE()
    {
        system.Stop(true);
        sslGetSystem()->Term();
    }
    void Clear()
    {
        for (auto& entity : host.entities)
            if (entity->body)
                entity->body->changes.clear();
    }

    FAKE_HOST host;
    gsVAVOZU_SYS system{&host, FakeClock()};
    FAKE_ENTITY* actor = nullptr;
};

void BM_gsVavozuApplyFrame(benchmark::State& state)
{
    SCENE scene;
    for (auto _ : state) {
        scene.Clear();
        scene.system.ApplyFrame();
        benchmark::DoNotOptimize(scene.host.entities.back()->body->changes.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems * kTracks);
}
BENCHMARK(BM_gsVavozuApplyFrame);

// The changes a frame applies, made by hand through the body sets'
// interface: per body set, layers 1 and 2 prepared and every track's time
// set.
void BM_DirectBodySetChanges(benchmark::State& state)
{
    SCENE scene;
    std::vector<gsVAVOZU_BODY_SET*> bodies;
    for (auto& entity : scene.host.entities)
        if (entity->body)
            bodies.push_back(entity->body.get());
    std::vector<gsVAVOZU_LAYER_HANDLE> handles;
    for (int t = 0; t < kTracks; ++t)
        handles.push_back(bodies.front()->FindAnim(dsSTRING(("anim" + std::to_string(t)).c_str())));
    for (auto _ : state) {
        scene.Clear();
        for (gsVAVOZU_BODY_SET* body : bodies)
            for (int t = 0; t < kTracks; ++t) {
                if (t > 0)
                    body->PrepareLayer(t, 1.0f / 30.0f);
                body->SetAnimTime(t, handles[static_cast<size_t>(t)], 0.0f);
            }
        benchmark::DoNotOptimize(scene.host.entities.back()->body->changes.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems * kTracks);
}
BENCHMARK(BM_DirectBodySetChanges);

}   // namespace
