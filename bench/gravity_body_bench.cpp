// Gravity bodies: one frame's Update of 1,000 physics-layer gravity bodies
// on a fake that answers positions and velocities and records nothing; a
// quarter of them held with an active hold link, so that they steer to
// their target. Beside it, the hash of a {string id, int} key over 1,000
// names beside std::hash of the same texts.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_strid.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/grav_body_phys.h"

namespace {

// Times the per-frame step of gravity bodies built over a fake, then two ways of hashing names.
// The bodies are set up once and updated in place, so an iteration starts from the velocities the
// one before it left. Both hash benchmarks take their texts from the same builder, and prepare
// them outside the timed loop.
constexpr int kBodies = 1000;

// No override moves the position by the velocity, so a held body stays 5 below its target and does
// not arrive however many iterations run.
class FAKE_BODY final : public gravBODY_PHYS {
public:
    using gravBODY_PHYS::gravBODY_PHYS;

    void GetPosition(m3dV& out) const override { out = position; }
    void GetLinearVelocity(m3dV& out) const override { out = velocity; }
    void SetLinearVelocity(const m3dV& v) override { velocity = v; }

    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV velocity = {0.0f, 0.0f, 0.0f};
};

void BM_BodiesUpdate(benchmark::State& state)
{
    droPHYS_SYSTEM physics;
    physics.InitKit();
    physics.CreateWorld(nullptr);
    dsREF_PTR<droPHYS_CATEGORY> category{new droPHYS_CATEGORY()};
    std::vector<dsREF_PTR<FAKE_BODY>> bodies;
    m3dQUAT identity;
    identity.SetIdentity();
    for (int i = 0; i < kBodies; ++i) {
        dsREF_PTR<FAKE_BODY> body{new FAKE_BODY(category.Get(), nullptr)};
        // A grid of 40 columns by 25 rows, 3 apart: body 41 stands at x = 3, z = 3.
        body->position = {static_cast<float>(i % 40) * 3.0f, 0.0f, static_cast<float>(i / 40) * 3.0f};
        body->SetGravity({0.0f, -droWorldGravityStrength(), 0.0f});
        if (i % 4 == 0) {
            // The link must be set before GetHoldLink below can activate it; the unique_ptr hands
            // its ownership to the body.
            body->SetHoldLink(std::make_unique<gravSYNC_ENTRY>(body.Get(), nullptr, nullptr));
            body->Grab();
            body->GetHoldLink()->SetActive(true);
            body->SetHoldTarget(body->position + m3dV{0.0f, 5.0f, 0.0f}, identity, 1.0f);
        }
        bodies.push_back(body);
    }
    for (auto _ : state)
        for (const dsREF_PTR<FAKE_BODY>& body : bodies)
            body->Update(1.0f / 30.0f);
    state.SetItemsProcessed(state.iterations() * kBodies);
    // Drops the vector's references while the world and the kit are still up; the teardown then
    // runs in the reverse order of the set-up.
    bodies.clear();
    physics.DestroyWorld();
    physics.ShutdownKit();
}
BENCHMARK(BM_BodiesUpdate);

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("gravity_body_" + std::to_string(i));
    return names;
}

void BM_StrIdIntHash(benchmark::State& state)
{
    const std::vector<std::string> names = Names();
    std::vector<dsSTRID> ids;
    // Ids are made ahead of the timing, so the loop pays for combining an id with an int and not
    // for reading the text.
    for (const std::string& name : names)
        ids.push_back(dsSTRID(name.c_str()));
    for (auto _ : state)
        for (size_t i = 0; i < ids.size(); ++i)
            benchmark::DoNotOptimize(dsStrIdIntHash(31, 7, ids[i], static_cast<int32_t>(i)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_StrIdIntHash);

void BM_StdHashStringView(benchmark::State& state)
{
    const std::vector<std::string> names = Names();
    const std::hash<std::string_view> hash;
    // Here the 14 to 16 characters of a name are hashed anew on every pass; the view itself copies
    // nothing.
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(hash(std::string_view(name)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_StdHashStringView);

}   // namespace
