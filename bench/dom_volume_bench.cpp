// The domains' update: 100 static domains, each over a volume of 50
// triangles (a 5 x 5 grid of unit squares, two triangles each), laid out
// 10 x 10 with 8 units between their corners, and 4 players as candidates
// (one inside a domain, one on the edge of another, two between domains).
// Each iteration runs every domain's update (gsDOMAIN::Update: the up-vector
// test, the volume's bounds, height and triangle test with its hint, the
// inside list and the system's mark) once.
//
// Beside it, the plain test the volume replaces: for each domain and each
// candidate, every one of its 50 triangles in world (x, z), without bounds
// or hint, stopping at the first that holds the point.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_domain_volume.h"
#include "engine/m3d/m3d_poly_clip.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kDomains = 100;
constexpr int kSide = 5;   // squares along each side: 50 triangles
constexpr float kSpacing = 8.0f;

struct WORLD {
    std::vector<std::unique_ptr<m3dOBJECT>> nodes;
    std::vector<std::unique_ptr<propGAME_INFO>> players;
    std::vector<gsDOMAIN*> domains;
    // The same triangles in world (x, z), for the plain test.
    std::vector<std::vector<cdtDOMAIN_TRIANGLE>> triangles;
    std::vector<m3dV> points;
};

std::unique_ptr<m3dOBJECT> GridNode(float x0, float z0, std::vector<cdtDOMAIN_TRIANGLE>& flat)
{
    auto node = std::make_unique<m3dOBJECT>();
    node->CreateGeometry();
    node->ResizePositions(kSide * kSide * 6);
    node->ResizeFaces(kSide * kSide * 2);
    int32_t v = 0;
    for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
            const float x = x0 + static_cast<float>(i);
            const float z = z0 + static_cast<float>(j);
            const m3dV quad[6] = {{x, 0, z},     {x, 0, z + 1}, {x + 1, 0, z},
                                  {x + 1, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}};
            for (int t = 0; t < 2; ++t) {
                cdtDOMAIN_TRIANGLE tri;
                for (int k = 0; k < 3; ++k) {
                    node->SetVertex(v, quad[t * 3 + k]);
                    node->SetFaceVertexIndex(v / 3, k, v);
                    tri.corner[k] = {quad[t * 3 + k].x, quad[t * 3 + k].z};
                    ++v;
                }
                flat.push_back(tri);
            }
        }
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
    propRegisterSyncable();
    propRegisterGameInfo();
    gsDOMAIN_SYS* system =
        gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    system->Start();
    for (int d = 0; d < kDomains; ++d) {
        const float x0 = static_cast<float>(d % 10) * (kSide + kSpacing);
        const float z0 = static_cast<float>(d / 10) * (kSide + kSpacing);
        world->triangles.emplace_back();
        world->nodes.push_back(GridNode(x0, z0, world->triangles.back()));
        system->AddDomain("domain", world->nodes.back().get());
    }
    for (gsDOMAIN* domain : system->GetDomains())
        world->domains.push_back(domain);
    world->points = {{2.5f, 1.0f, 2.5f}, {18.0f, 1.0f, 2.0f}, {8.0f, 1.0f, 8.0f}, {60.0f, 1.0f, 60.0f}};
    for (const m3dV& p : world->points) {
        auto info = std::make_unique<propGAME_INFO>();
        info->SetPosition(p);
        gsPLAYER player;
        player.gameInfo = info.get();
        world->players.push_back(std::move(info));
        gsGetPlayerList().AddPlayerRecord(player);
    }
    apSetState(APP_LEVEL_RUNNING);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_STARTED, 0);
    return *world;
}

void BM_DomainUpdate(benchmark::State& state)
{
    WORLD& world = World();
    for (auto _ : state) {
        for (gsDOMAIN* domain : world.domains)
            domain->Update();
        benchmark::DoNotOptimize(world.domains.front()->GetInsideList().Count());
    }
    state.SetItemsProcessed(state.iterations() * kDomains);
}
BENCHMARK(BM_DomainUpdate);

void BM_EveryTriangle(benchmark::State& state)
{
    WORLD& world = World();
    for (auto _ : state) {
        int inside = 0;
        for (const std::vector<cdtDOMAIN_TRIANGLE>& tris : world.triangles) {
            for (const m3dV& p : world.points) {
                const m3dV2 q = {p.x, p.z};
                for (const cdtDOMAIN_TRIANGLE& t : tris) {
                    if (cgmPointInTriangle2D(t.corner, q, 1e-6f)) {
                        ++inside;
                        break;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kDomains);
}
BENCHMARK(BM_EveryTriangle);

}   // namespace
