// One dmg_sphere dispatch (immediate) among 1,000 entities with health,
// laid out 2 m apart on a 40 x 25 grid, about 100 of them within the
// sphere's 10.5 m: the collision world's sphere collection, the reject
// filter, each receiver's zone, its hit record, the falloff and one damage
// record handed to its health.
//
// Beside it, the brute-force scan the search replaces: every one of the
// 1,000 instances in a std::vector, the same box test against the sphere,
// the same falloff and the same damage record handed over for each one
// within reach.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/damage/dmg_type.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Columns run from x = -40 to 38 and rows from z = -24 to 24, so the blast at the origin stands on
// the instance of column 20, row 12, and its 10.5 m end inside the grid on every side.
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr float kSpacing = 2.0f;
constexpr float kRadius = 10.5f;
constexpr float kInner = 3.0f;
constexpr float kAmount = 100.0f;

class BENCH_HEALTH_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FIREABLE); }
};

// A health that sums what it takes.
class BENCH_HEALTH : public propBASE, public dmgRECEIVER {
public:
    uint32_t GetHealthState() const override { return 0; }
    void TakeDamage(const dmgDAMAGE& damage) override
    {
        total += damage.amount;
        ++hits;
    }
    // Returns 1 whatever the capacity, so a caller that passes no room still learns that there is
    // one target; out is written only when it has a slot.
    int32_t CollectHitTargets(dmgCANDIDATE* out, int32_t capacity) override
    {
        if (capacity > 0) {
            out[0] = dmgCANDIDATE();
            out[0].entity.Set(dynamic_cast<entENTITY*>(GetOwner()));
        }
        return 1;
    }

    float total = 0.0f;
    int64_t hits = 0;
};

struct WORLD {
    objSCENE scene;
    dsREF_PTR<dmgDISPATCHER> sphere;
    // instances[i] and healths[i] belong to the same entity. The brute-force scan relies on this
    // to hand damage to the health of the box it tested, so both lists must grow together.
    std::vector<objINSTANCE*> instances;
    std::vector<BENCH_HEALTH*> healths;
    m3dV origin{0.0f, 0.0f, 0.0f};
};

// Built on the first call and kept until the process ends, so both benchmarks share one world and
// its hit counts. They call this before their timed loops, which keeps the set-up out of the
// figures.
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
    entRegisterEntityClasses();
    objSetScene(&world->scene);
    const m3dBOX bounds = {{-100, -100, -100}, {100, 100, 100}};
    world->scene.SetBounds(&bounds);
    world->scene.BuildInstanceGrid();
    // The name given here is the type that the b_body text below asks for, so the registration has
    // to come first.
    RegisterKindClass<BENCH_HEALTH_DESC, BENCH_HEALTH>("b_health", "prop_base", propGetBrand(),
                                                       propGetKindMask(propKIND_FIREABLE), &propDESC::s_classMask);
    psLOADER* loader = psLOADER::Get();
    iaGetActorBrand()->DeriveDesc(
        "b_body", "entity",
        loader->ParseText(dsSTRING("properties {\n h {\n  type = \"b_health\"\n }\n}\n"), "x", "", "mem"));
    objTEMPLATE* tpl = world->scene.AllocTemplate();
    tpl->collisionMeshes.Push(new cdtMESH());
    tpl->bounds = {{-0.4f, 0.0f, -0.4f}, {0.4f, 1.8f, 0.4f}};
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            objINSTANCE* instance = world->scene.CreateInstance(tpl, nullptr);
            instance->Show();
            instance->SetGroups(cdtGROUP_DEFAULT);
            instance->SetPosition({(float(column) - 20.0f) * kSpacing, 0.0f, (float(row) - 12.0f) * kSpacing});
            auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("b_body"));
            entity->SetInstance(instance);
            iaMANAGER::Get().StartObject(entity, 0);
            world->instances.push_back(instance);
            world->healths.push_back(dynamic_cast<BENCH_HEALTH*>(propFindFireable(entity->GetContainer())));
        }
    }
    world->scene.RefreshInstanceGrid();
    // The returned boxes are dropped: the calls are made for their effect on the instances, before
    // the scan reads the boxes through GetOBoxUnlocked.
    for (objINSTANCE* instance : world->instances)
        instance->GetOBox();
    // Only the radius is taken from its constant. The amount and inner radius are written out, so
    // a change to kAmount or kInner must be repeated here or the two benchmarks no longer apply
    // the same falloff.
    const std::string keys = "amount = 100\nradius = " + std::to_string(kRadius) +
                             "\ninnerRadius = 3\n"
                             "isIgnoreVisibility = 1\n";
    world->sphere = dmgCreateDispatcher("dmg_sphere", loader->ParseText(dsSTRING(keys.c_str()), "x", "", "mem"));
    return *world;
}

dspPARAMS Blast(const WORLD& world)
{
    dspPARAMS params;
    params.origin = world.origin;
    params.isImmediate = true;
    return params;
}

int64_t TotalHits(const WORLD& world)
{
    int64_t hits = 0;
    for (const BENCH_HEALTH* health : world.healths)
        hits += health->hits;
    return hits;
}

void BM_SphereDispatch(benchmark::State& state)
{
    WORLD& world = World();
    // The healths are never reset, and the library may call this function several times, so the
    // counter is taken from the difference over this call's iterations.
    const int64_t before = TotalHits(world);
    for (auto _ : state) {
        dspPARAMS params = Blast(world);
        world.sphere->Dispatch(params);
    }
    state.counters["receivers"] = double(TotalHits(world) - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereDispatch);

void BM_BruteForceScan(benchmark::State& state)
{
    WORLD& world = World();
    const int64_t before = TotalHits(world);
    const dmgTYPE* type = dmgREGISTRY::Get().DefaultType();
    for (auto _ : state) {
        const dspPARAMS params = Blast(world);
        for (size_t i = 0; i < world.instances.size(); ++i) {
            objINSTANCE* instance = world.instances[i];
            m3dV closest;
            // Reach is measured to the box, not its centre: the instance at x = 10, z = 0 has its
            // near face at 9.6 and is hit, while the one at x = 12 starts at 11.6 and is skipped.
            if (instance->GetOBoxUnlocked().SphereTest(params.origin, kRadius, &closest, nullptr, nullptr) == 0)
                continue;
            const float distance = (closest - params.origin).Length();
            // Written as a negation so that a NaN distance is skipped too, as is one of exactly
            // the radius.
            if (!(distance < kRadius))
                continue;
            dmgDAMAGE damage(type, m3dRemapClamped(kAmount, 0.0f, kInner, kRadius, distance));
            // The whole record is copied first, then Set puts in this receiver's own point and
            // instance; in the other order the copy would overwrite them.
            damage.params = params;
            damage.params.Set(closest, instance, nullptr);
            damage.params.isDirectHit = false;
            world.healths[i]->TakeDamage(damage);
        }
    }
    state.counters["receivers"] = double(TotalHits(world) - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceScan);

}   // namespace
