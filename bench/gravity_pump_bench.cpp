// The area gravity pump: "UseGravityPump"'s pump (the gravity manager's
// PumpArea with the script's request: no team filter, every category) over
// 63 gravity objects of 4 bodies each, all inside the sphere, each body
// taking the pump. Beside it, the pump's ordering of the same 252 bodies by
// sorted insertion (droCollectBodyDistances) against collecting them into a
// std::vector and std::sort. Last, one Update of 500 rigid-group gravity
// bodies of two Bullet spheres each.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_run_time.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/m3d_box.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body_rb.h"

namespace {

constexpr int kObjects = 63;
constexpr int kBodiesPerObject = 4;
constexpr int kGroups = 500;
constexpr float kPumpRadius = 40.0f;

// A gravity body with a box of half size 0.5 at its own offset that takes
// every pump and keeps nothing of it.
class BOX_BODY final : public gravBODY {
public:
    BOX_BODY(droPHYS_CATEGORY* category, const m3dV& centre) : m_centre(centre) { SetCategory(category); }
    void GetBounds(m3dOBOX& out) const override
    {
        out.Set(m_centre, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f});
    }
    bool Pump(float, const m3dV&, iaIACTOR*) override
    {
        ++pumps;
        return true;
    }
    int pumps = 0;

private:
    m3dV m_centre;
};

// A Bullet sphere of mass 1 in no world, with its proxy.
class KIT_BODY final : public physBODY {
public:
    KIT_BODY() : physBODY(nullptr)
    {
        btVector3 inertia(0, 0, 0);
        m_shape.calculateLocalInertia(1.0f, inertia);
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, inertia));
        SetProxy(new physBODY_PROXY(this, m_body.get(), nullptr));
    }
    ~KIT_BODY() override { SetProxy(nullptr); }

private:
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
};

// The level: the script run time, the actor and property registries, a
// scene with its instance grid, the game's physics system, the gravity
// domains and manager, and the gravity objects on a 9 x 7 grid 3 apart.
struct LEVEL {
    droPHYS_SYSTEM physics;
    objSCENE* scene = nullptr;
    droGRAVITY* gravity = nullptr;
    dsREF_PTR<droPHYS_CATEGORY> category{new droPHYS_CATEGORY()};
    std::vector<entENTITY*> objects;
};

LEVEL& Level()
{
    static LEVEL* level = nullptr;
    if (level)
        return *level;
    level = new LEVEL();
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    level->scene = new objSCENE();
    objSetScene(level->scene);
    gsSetLevelStateBits(~0u, false);
    level->physics.InitKit();
    level->physics.CreateWorld(nullptr);
    gsDOMAIN_SYS* plain =
        gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    plain->Start();
    droRegisterGravityDomain();
    propRegisterSyncable();
    droRegisterGravityProperty();
    droRegisterGravity();
    level->gravity = droGetGravity();
    const m3dBOX bounds = {{-100, -100, -100}, {100, 100, 100}};
    level->scene->SetBounds(&bounds);
    level->scene->BuildInstanceGrid();
    // A template with a collision part: its entities keep collision on.
    objTEMPLATE* solid = level->scene->AllocTemplate();
    solid->collisionMeshes.Push(new cdtMESH());
    level->category->typeName = dsSTRID("crate");
    // No per-category limit: every body is pumped.
    level->category->pumpMaxObjects = kObjects * kBodiesPerObject;
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* entry = brand->FindDesc("gravity");
    brand->ParseDescTree(entry);
    for (int i = 0; i < kObjects; ++i) {
        const m3dV at = {static_cast<float>(i % 9 - 4) * 3.0f, 0.0f, static_cast<float>(i / 9 - 3) * 3.0f};
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        objINSTANCE* instance = level->scene->CreateInstance(solid, nullptr);
        instance->Show();
        entity->SetInstance(instance);
        iaMANAGER::Get().StartObject(entity, 0);
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(at);
        auto* gravity = dynamic_cast<propGRAVITY*>(propCreateObject(entry));
        gravity->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        gravity->Attach(entity, propCREATE_CONTEXT{});
        gravity->Init();
        entity->GetContainer()->AppendPlain(gravity);
        // Its own bodies in place of the default one.
        gravity->Term();
        gravity->SetPumpableLow(true, false);
        gravity->SetPumpableHi(true, false);
        for (int b = 0; b < kBodiesPerObject; ++b)
            gravity->AddBody(new BOX_BODY(level->category.Get(), at + m3dV{0.0f, static_cast<float>(b), 0.0f}));
        level->objects.push_back(entity);
    }
    level->scene->RefreshInstanceGrid();
    return *level;
}

// The pumps every body took so far.
int Pumps(LEVEL& level)
{
    int pumps = 0;
    for (entENTITY* entity : level.objects)
        for (const propGRAVITY_BODY& entry : droFindGravityProperty(entity)->GetBodies())
            pumps += static_cast<BOX_BODY*>(entry.body.Get())->pumps;
    return pumps;
}

void BM_UseGravityPump(benchmark::State& state)
{
    LEVEL& level = Level();
    droPUMP_REQUEST request;
    request.position = {0.5f, 0.0f, 0.5f};
    request.radius = kPumpRadius;
    const int before = Pumps(level);
    for (auto _ : state)
        level.gravity->PumpArea(request, -10.0f);
    state.SetItemsProcessed(state.iterations() * kObjects * kBodiesPerObject);
    // The bodies each pump reached (all 252 when the scene is right).
    state.counters["pumped"] = double(Pumps(level) - before) / double(state.iterations());
}
BENCHMARK(BM_UseGravityPump);

void BM_SortedInsertion(benchmark::State& state)
{
    LEVEL& level = Level();
    const m3dV point = {0.5f, 0.0f, 0.5f};
    std::vector<droPUMP_BODY> list;
    for (auto _ : state) {
        list.clear();
        for (entENTITY* entity : level.objects)
            droCollectBodyDistances(entity, point, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects * kBodiesPerObject);
}
BENCHMARK(BM_SortedInsertion);

// The same bodies and distances, appended and then sorted.
void BM_VectorSort(benchmark::State& state)
{
    LEVEL& level = Level();
    const m3dV point = {0.5f, 0.0f, 0.5f};
    std::vector<droPUMP_BODY> list;
    for (auto _ : state) {
        list.clear();
        for (entENTITY* entity : level.objects) {
            propGRAVITY* gravity = droFindGravityProperty(entity);
            for (const propGRAVITY_BODY& entry : gravity->GetBodies()) {
                m3dOBOX box;
                entry.body->GetBounds(box);
                droPUMP_BODY& item = list.emplace_back();
                item.distance = droBoxDistance(box, point);
                item.body = entry.body;
                item.property.Set(gravity);
            }
        }
        std::sort(list.begin(), list.end(),
                  [](const droPUMP_BODY& a, const droPUMP_BODY& b) { return a.distance < b.distance; });
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects * kBodiesPerObject);
}
BENCHMARK(BM_VectorSort);

void BM_RigidGroupUpdate(benchmark::State& state)
{
    LEVEL& level = Level();
    dsPTR_MULTIMAP handlers;
    std::vector<std::unique_ptr<KIT_BODY>> bodies;
    std::vector<dsREF_PTR<gravBODY_RB>> groups;
    for (int g = 0; g < kGroups; ++g) {
        std::vector<physBODY*> group;
        for (int b = 0; b < 2; ++b) {
            bodies.push_back(std::make_unique<KIT_BODY>());
            group.push_back(bodies.back().get());
        }
        groups.emplace_back(new gravBODY_RB(level.category.Get(), &handlers, group, nullptr, true));
        groups.back()->SetGravity({0.0f, -droWorldGravityStrength(), 0.0f});
    }
    for (auto _ : state)
        for (const dsREF_PTR<gravBODY_RB>& group : groups)
            group->Update(1.0f / 30.0f);
    state.SetItemsProcessed(state.iterations() * kGroups);
    groups.clear();
    level.physics.PostStep(0.0f);
}
BENCHMARK(BM_RigidGroupUpdate);

}   // namespace
