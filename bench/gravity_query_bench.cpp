// Gravity at a point: the gravity manager's GetGravityAt for 10,000 points
// over 50 gravity domains (4 x 4 squares in a row, 2 apart) and 20 gravity
// zones; a third of the points lie in a domain. Beside it, a plain loop
// over the same squares as boxes in a std::vector, the first box that holds
// the point giving its gravity (zero: the domains are zero-gravity areas),
// else the default; both sums agree.
//
// The emitter pass: the manager's update over the 1800 emitter slots, all
// filled, with 5 % (90 emitters, evenly spread) flagged for a refresh each
// iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/actor/dom_system.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_gravity_zone.h"
#include "game/gravity/dro_phys_system.h"

namespace {

constexpr int kDomains = 50;
constexpr int kZones = 20;
constexpr int kPoints = 10000;
constexpr float kSide = 4.0f;
constexpr float kPitch = 6.0f;   // a square and the gap after it
constexpr int kFlagged = sfxEMITTER_SLOTS / 20;

struct EMITTER final : partEMITTER {};

struct WORLD {
    droPHYS_SYSTEM physics;
    std::vector<std::unique_ptr<m3dOBJECT>> nodes;
    std::vector<m3dBOX> boxes;
    std::vector<m3dV> points;
    droGRAVITY* gravity = nullptr;
};

// The square [x0, x0 + 4] x [0, 4] at height 0, facing up.
std::unique_ptr<m3dOBJECT> SquareNode(int index, float x0)
{
    auto node = std::make_unique<m3dOBJECT>();
    const std::string name = "square_" + std::to_string(index);
    node->SetName(name.c_str());
    node->CreateGeometry();
    node->ResizePositions(6);
    node->ResizeFaces(2);
    const m3dV corners[6] = {{x0, 0, 0},         {x0, 0, kSide}, {x0 + kSide, 0, 0},
                             {x0 + kSide, 0, 0}, {x0, 0, kSide}, {x0 + kSide, 0, kSide}};
    for (int32_t v = 0; v < 6; ++v) {
        node->SetVertex(v, corners[v]);
        node->SetFaceVertexIndex(v / 3, v % 3, v);
    }
    return node;
}

WORLD& World()
{
    static WORLD* world = nullptr;
    if (world)
        return *world;
    world = new WORLD();
    sslGetSystem()->Init();
    psLoaderCreate();
    iaMANAGER::Get().Init();
    iaRegisterActorClasses();
    world->physics.InitKit();
    world->physics.CreateWorld(nullptr);
    gsDOMAIN_SYS* plain =
        gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    plain->Start();
    gsDomainRegisterInAncestorSystem("dom_act", "domain", "action", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    droRegisterGravityDomain();
    droRegisterGravity();
    world->gravity = droGetGravity();
    domGRAVITY_SYS* domains = droGetGravityDomainSystem();
    for (int d = 0; d < kDomains; ++d) {
        const float x0 = static_cast<float>(d) * kPitch;
        world->nodes.push_back(SquareNode(d, x0));
        domains->AddDomain("dom_gravity", world->nodes.back().get());
        world->boxes.push_back({{x0, 0.0f, 0.0f}, {x0 + kSide, 10.0f, kSide}});
    }
    for (int z = 0; z < kZones; ++z) {
        droGRAVITY_ZONE_PARAMS zone;
        zone.radius = 3.0f;
        zone.strength = 4.9f;
        zone.direction = {0.0f, -1.0f, 0.0f};
        domains->AddZone(zone);
    }
    apSetState(APP_LEVEL_RUNNING);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_LOADING, 0);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_STARTED, 0);
    // Points along the row at a height of 1: every third one inside a square.
    const float span = kDomains * kPitch;
    for (int i = 0; i < kPoints; ++i) {
        const float x = span * static_cast<float>(i) / kPoints;
        const float z = (i % 3 == 0) ? 2.0f : 7.0f;
        world->points.push_back({x, 1.0f, z});
    }
    for (int slot = 0; slot < sfxEMITTER_SLOTS; ++slot) {
        auto* emitter = new EMITTER();   // takes the next slot of the table
        emitter->localMatrix.SetTranslation(world->points[slot].x, 1.0f, world->points[slot].z);
        emitter->Release();
    }
    return *world;
}

void BM_GravityAtPoints(benchmark::State& state)
{
    WORLD& world = World();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const m3dV& p : world.points)
            sum += world.gravity->GetGravityAt(p).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GravityAtPoints);

void BM_BoxVectorLoop(benchmark::State& state)
{
    WORLD& world = World();
    const m3dV fallback = {0.0f, -9.8f, 0.0f};
    const m3dV inside = {0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        float sum = 0.0f;
        for (const m3dV& p : world.points) {
            m3dV g = fallback;
            for (const m3dBOX& box : world.boxes) {
                if (p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
                    p.z <= box.max.z) {
                    g = inside;
                    break;
                }
            }
            sum += g.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BoxVectorLoop);

void BM_EmitterPass(benchmark::State& state)
{
    WORLD& world = World();
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (auto _ : state) {
        for (int i = 0; i < kFlagged; ++i)
            table.Get(i * 20)->flags |= sfxEMITTER_REFRESH_GRAVITY;
        world.gravity->Update();
    }
    state.SetItemsProcessed(state.iterations() * sfxEMITTER_SLOTS);
}
BENCHMARK(BM_EmitterPass);

}   // namespace
