// The player's aim target search: Search over 1,500 instances (the scene's
// every slot: the player and 1,499 enemies) of which 8 lie in the search
// sphere, the two lightest hidden, so 8 are examined and 3
// rays cast; beside it a brute-force scan of all of them into a std::vector,
// std::partial_sort of the 8 lightest and the same rays in weight order,
// which chooses the same target. Both read the same world: the instances
// in a std::vector, a sphere collection by distance and a ray test that
// answers from a set of hidden entities. Last, the throttled frame path of
// the zoomed look controls (SearchThrottled with a frame's decrements):
// "us_per_frame" is its time per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/bench_run_time.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_box.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/player/ws_aim_target.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kInstances = objSCENE_INSTANCE_SLOTS - 1;   // enemies, beside the player
constexpr int kInSphere = 8;
constexpr float kDegToRad = 0.017453292519943295f;

// Instances in a vector; rays are blocked before the hidden entities.
class VECTOR_WORLD final : public wsAIM_WORLD {
public:
    int32_t Collect(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out, int32_t capacity) override
    {
        int32_t count = 0;
        const float radiusSq = radius * radius;
        for (size_t i = 0; i < positions.size() && count < capacity; ++i) {
            if ((positions[i] - centre).LengthSq() <= radiusSq && filter->AcceptInstance(instances[i]))
                out[count++] = instances[i];
        }
        return count;
    }
    bool Blocked(const m3dV& /*from*/, const m3dV& to, cdtFILTER* /*filter*/) override
    {
        for (const m3dV& point : hidden) {
            if ((point - to).LengthSq() < 1e-6f)
                return true;
        }
        return false;
    }

    std::vector<objINSTANCE*> instances;
    std::vector<m3dV> positions;
    std::vector<m3dV> hidden;
};

struct LEVEL {
    objSCENE* scene = nullptr;
    entENTITY* player = nullptr;
    VECTOR_WORLD world;
    wsAIM_PARAMS params;
    wsAIM_VIEW view;
};

entENTITY* NewEntity(objSCENE& scene, objTEMPLATE* solid, const m3dV& at, const char* team)
{
    auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    objINSTANCE* instance = scene.CreateInstance(solid, nullptr);
    instance->Show();
    entity->SetInstance(instance);
    iaMANAGER::Get().StartObject(entity, 0);
    instance->SetGroups(1);
    instance->SetPosition(at);
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
    propGetBrand()->ParseDescTree(entry);
    auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
    info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    info->Attach(entity, propCREATE_CONTEXT{});
    entity->GetContainer()->AppendPlain(info);
    info->SetTeam(dsSTRID(team));
    return entity;
}

// The level: 1,499 enemies, 8 of them within 5 degrees of the view
// between 6 and 34 ahead, the others spread far off to the sides.
LEVEL& Level()
{
    static LEVEL* level = nullptr;
    if (level)
        return *level;
    level = new LEVEL();
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    propRegisterSyncable();
    propRegisterGameInfo();
    gsTEAMS::Get().AddTeam(dsSTRID("PLAYERS"));
    gsTEAMS::Get().AddTeam(dsSTRID("RAIDERS"));
    gsTEAMS::Get().SetRelation(dsSTRID("RAIDERS"), dsSTRID("PLAYERS"), gsTEAM_ENEMY);
    level->scene = new objSCENE();
    objSetScene(level->scene);
    const m3dBOX bounds = {{-1000, -1000, -1000}, {1000, 1000, 1000}};
    level->scene->SetBounds(&bounds);
    level->scene->BuildInstanceGrid();
    objTEMPLATE* solid = level->scene->AllocTemplate();
    solid->collisionMeshes.Push(new cdtMESH());
    level->player = NewEntity(*level->scene, solid, {0.0f, 0.0f, -1.0f}, "PLAYERS");
    for (int i = 0; i < kInstances; ++i) {
        m3dV at;
        if (i < kInSphere) {
            const float distance = 6.0f + float(i) * 4.0f;
            const float degrees = 0.5f + float((i * 5) % 7) * 0.5f;
            at = {distance * std::sin(degrees * kDegToRad), 0.0f, distance * std::cos(degrees * kDegToRad)};
        } else {
            at = {60.0f + float(i % 40) * 3.0f, float(i / 40) * 2.0f, float(i % 7) * 10.0f};
        }
        entENTITY* entity = NewEntity(*level->scene, solid, at, "RAIDERS");
        level->world.instances.push_back(entity->GetInstance());
        level->world.positions.push_back(at);
    }
    level->params.maxDist = 40.0f;
    level->params.minDistFocusAngle = 5.0f;
    level->params.maxDistFocusAngle = 5.0f;
    level->params.isTargetShape = false;
    // The two lightest candidates are hidden: the third is chosen after 3 rays.
    std::vector<std::pair<float, m3dV>> weights;
    for (int i = 0; i < kInSphere; ++i) {
        const m3dV at = level->world.positions[size_t(i)];
        const float distance = at.Length();
        const float angle = std::acos(at.z / distance) / kDegToRad;
        weights.emplace_back(distance / 40.0f + angle / 5.0f, at);
    }
    std::sort(weights.begin(), weights.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    level->world.hidden = {weights[0].second, weights[1].second};
    wsSetAimWorld(&level->world);
    return *level;
}

void BM_AimSearch(benchmark::State& state)
{
    LEVEL& level = Level();
    wsAIM_TARGET_SEARCH search;
    search.SetOwner(level.player);
    search.params = level.params;
    wsAIM_FILTER filter(level.player);
    for (auto _ : state) {
        // A fresh cache each search: every candidate needs its ray.
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        search.Search(level.view, &filter);
        benchmark::DoNotOptimize(search.GetTarget());
    }
    if (!search.HasTarget() || search.GetRaysCast() != 3)
        state.SkipWithError("the search did not choose after 3 rays");
}
BENCHMARK(BM_AimSearch);

// Every instance weighed, the 8 lightest sorted, rays in order.
void BM_BruteForceAimSearch(benchmark::State& state)
{
    LEVEL& level = Level();
    wsAIM_FILTER filter(level.player);
    struct CANDIDATE {
        float weight;
        entENTITY* entity;
        m3dV point;
    };
    std::vector<CANDIDATE> candidates;
    candidates.reserve(kInstances);
    entENTITY* chosen = nullptr;
    int rays = 0;
    for (auto _ : state) {
        candidates.clear();
        for (objINSTANCE* instance : level.world.instances) {
            if (!filter.AcceptInstance(instance))
                continue;
            entENTITY* entity = instance->GetEntity();
            m3dV point;
            float angle = 0.0f;
            float distance = 0.0f;
            if (!wsAIM_TARGET_SEARCH::AimPointOf(*entity, level.view, level.params, point, angle, distance))
                continue;
            if (distance > level.params.maxDist || distance < level.params.minDist)
                continue;
            const float allowed = level.params.FocusAngleAt(distance);
            if (angle > allowed - 0.000001f)
                continue;
            candidates.push_back(
                {distance / level.params.maxDist * level.params.distWeight + angle / allowed * level.params.angleWeight,
                 entity, point});
        }
        const size_t kept = std::min<size_t>(candidates.size(), 8);
        std::partial_sort(candidates.begin(), candidates.begin() + long(kept), candidates.end(),
                          [](const CANDIDATE& a, const CANDIDATE& b) { return a.weight < b.weight; });
        chosen = nullptr;
        rays = 0;
        for (size_t i = 0; i < kept && rays < 3; ++i) {
            ++rays;
            if (!level.world.Blocked(level.view.position, candidates[i].point, &filter)) {
                chosen = candidates[i].entity;
                break;
            }
        }
        benchmark::DoNotOptimize(chosen);
    }
    wsAIM_TARGET_SEARCH search;
    search.SetOwner(level.player);
    search.params = level.params;
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    search.Search(level.view, &filter);
    if (chosen != search.GetTarget() || rays != search.GetRaysCast())
        state.SkipWithError("the brute-force scan chose another target");
}
BENCHMARK(BM_BruteForceAimSearch);

// The look controls' path: a frame's decrements (3 x 1/60 s, a look input
// of 0.5), the caches aged as a frame does.
void BM_AimSearchThrottled(benchmark::State& state)
{
    LEVEL& level = Level();
    wsAIM_TARGET_SEARCH search;
    search.SetOwner(level.player);
    search.params = level.params;
    wsAIM_FILTER filter(level.player);
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    for (auto _ : state) {
        plrAgeAimCaches(1.0f / 60.0f);
        search.SearchThrottled(level.view, 3.0f / 60.0f, 0.5f, &filter);
        benchmark::DoNotOptimize(search.GetTarget());
    }
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AimSearchThrottled);

}   // namespace
