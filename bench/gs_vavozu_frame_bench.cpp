// One applied cinematic frame: 50 actor items of 3 anim tracks each posed on
// their body sets, beside applying the same animation changes to the same
// body sets directly.
#include <benchmark/benchmark.h>

#include <cmath>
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
        // Into the middle of a frame, so that the tracks' times differ.
        system.Update();
        gFakeTicks += 45 * 1000 + 300;
        system.Update();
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

std::vector<FAKE_BODY_SET::CHANGE> LastBodyChanges(const SCENE& scene)
{
    return scene.host.entities.back()->body->changes;
}

// Equal kinds, layers and handles, times within a microsecond.
bool SameChanges(const std::vector<FAKE_BODY_SET::CHANGE>& a, const std::vector<FAKE_BODY_SET::CHANGE>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].layer != b[i].layer || !(a[i].handle == b[i].handle) ||
            std::fabs(a[i].value - b[i].value) > 1.0e-6f)
            return false;
    return true;
}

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

// The same changes made by hand through the body sets' interface: per body
// set, layers 1 and 2 prepared and every track's time set from its looping
// direct event (start 0, no offset) at the frame the cinematic shows, with
// the animations' lengths looked up once beforehand.
void BM_DirectBodySetChanges(benchmark::State& state)
{
    SCENE scene;
    std::vector<gsVAVOZU_BODY_SET*> bodies;
    for (auto& entity : scene.host.entities)
        if (entity->body)
            bodies.push_back(entity->body.get());
    std::vector<gsVAVOZU_LAYER_HANDLE> handles;
    std::vector<gsVAVOZU_ANIM_INFO> infos(kTracks);
    for (int t = 0; t < kTracks; ++t) {
        handles.push_back(bodies.front()->FindAnim(dsSTRING(("anim" + std::to_string(t)).c_str())));
        bodies.front()->GetAnim(handles.back(), infos[static_cast<size_t>(t)]);
    }
    const float tf = static_cast<float>(scene.system.GetCurrentFrame()) +
                     scene.system.GetFraction() * static_cast<float>(gsVAVOZU_FPS);
    const auto apply = [&] {
        scene.Clear();
        for (gsVAVOZU_BODY_SET* body : bodies)
            for (int t = 0; t < kTracks; ++t) {
                const gsVAVOZU_ANIM_INFO& info = infos[static_cast<size_t>(t)];
                const float phase = tf / info.lengthFrames;
                if (t > 0)
                    body->PrepareLayer(t, 1.0f / 30.0f);
                body->SetAnimTime(t, handles[static_cast<size_t>(t)],
                                  info.durationSeconds * (phase - std::floor(phase)));
            }
    };
    // The comparison holds only while both make the same changes.
    scene.Clear();
    scene.system.ApplyFrame();
    const std::vector<FAKE_BODY_SET::CHANGE> expected = LastBodyChanges(scene);
    apply();
    if (!SameChanges(expected, LastBodyChanges(scene))) {
        state.SkipWithError("the direct loop makes other changes than the frame");
        return;
    }
    for (auto _ : state) {
        apply();
        benchmark::DoNotOptimize(scene.host.entities.back()->body->changes.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems * kTracks);
}
BENCHMARK(BM_DirectBodySetChanges);

}   // namespace
