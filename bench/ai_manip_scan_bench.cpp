// The enemy manipulator's scan: 127 candidate objects of a manipulable
// category in the scan box around the unit (and as many outside it), each
// with its gravity property, found through the collision world's box
// collection and the scan's filter and listed as candidates; beside
// Bullet's btCollisionWorld::contactTest of a box of the same size over the
// same bodies (a dynamic-tree broadphase of small boxes at the same places),
// each contact's object listed once.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "bench/ai_bench_world.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/col/cdt_world.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "game/ai/dro_ai_manip.h"
#include "game/ai/dro_ai_motion.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// A scan by droAI_MANIP and a contact test by Bullet are timed over the same 254 small boxes.
// ManipWorld builds both sides on its first call, from the one list ManipPlaces returns, and later
// calls reuse them. The engine's side runs through BENCH_MANIP_HOST, whose ManipCollect passes the
// box and filter it is given to cdtWORLD. Bullet's side gathers the touched bodies in
// MANIP_CONTACTS. Each benchmark reports the count of its last pass as "found", so the two can be
// compared.
constexpr int kManipInBox = 127;
// Handed to Scan and used as the x and z half-size of Bullet's box. ManipPlaces has literals of
// its own: the inner crates reach 8.25 and the outer ones begin at 19.75, so this must stay
// between the two to keep the groups apart.
constexpr float kManipScanHalf = 10.0f;
constexpr float kManipScanHeight = 2.0f;

// Stands in for a unit at the origin with fixed answers: not out of action, no instance of its
// own, strikes available and none running. The position matches the identity transform of Bullet's
// query, so both boxes share a centre.
class BENCH_MANIP_HOST final : public droMANIP_HOST {
public:
    droAI_MOTION& ManipMotion() override { return motion; }
    uint32_t& ManipUnitFlags() override { return flags; }
    bool ManipOutOfAction() const override { return false; }
    m3dV ManipPosition() const override { return {0.0f, 0.0f, 0.0f}; }
    m3dV ManipUp() const override { return {0.0f, 1.0f, 0.0f}; }
    m3dV ManipLookPosition() const override { return {0.0f, 0.0f, 0.0f}; }
    float ManipScanHeight() const override { return kManipScanHeight; }
    objINSTANCE* ManipOwnInstance() const override { return nullptr; }
    int32_t ManipCollect(const m3dV& low, const m3dV& high, cdtFILTER* filter, objINSTANCE** out,
                         int32_t capacity) override
    {
        m3dBOX box;
        box.min = low;
        box.max = high;
        return cdtWORLD::CollectInBox(box, filter, out, capacity);
    }
    bool ManipStrikeAvailable(dsSTRID) override { return true; }
    bool ManipStrikeUsable(dsSTRID) override { return true; }
    bool ManipCanAimAt(dsSTRID, const m3dV&) override { return true; }
    bool ManipStartStrike(dsSTRID) override { return true; }
    bool ManipCurrentStrike(float& duration) override
    {
        duration = 1.0f;
        return true;
    }
    bool ManipStrikeRunning() const override { return false; }
    void ManipLookAt(const m3dV&, const char*) override {}
    void ManipResetLook() override {}
    bool ManipLookActive() const override { return false; }
    float ManipSpeedSq() const override { return 0.0f; }
    float ManipRandom() override { return 0.5f; }
    int32_t ManipStrikeWish(bool) override { return 0; }
    bool ManipIsLocalPlayer(const entENTITY&) const override { return false; }
    void ManipGrapped(entENTITY*) override {}
    void ManipStrikeEnd(const char*) override {}
    bool ManipPrepareThrow(entENTITY&, bool, m3dV&) override { return false; }
    bool ManipUsageReports(dsSTRID) const override { return false; }
    void ManipThrowEnded() override {}

    droAI_MOTION motion;
    // ManipUnitFlags hands out a reference to this, so a change made through it lasts into the
    // following scans.
    uint32_t flags = droUNIT_HAS_GRAVLINK;
};

struct MANIP_WORLD {
    BENCH_MANIP_HOST host;
    std::unique_ptr<droAI_MANIP> manip;
    dsVECTOR<dsSTRID> categories;
    std::vector<m3dV> places;
    // Bullet's side.
    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    btBoxShape small{btVector3(0.25f, 0.25f, 0.25f)};
    btBoxShape scanBox{btVector3(kManipScanHalf, kManipScanHeight, kManipScanHalf)};
    // Owns the bodies; btCollisionWorld keeps only plain pointers to them, so they must stay alive
    // while they are in it.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btCollisionObject query;
};

// Places inside the box on a 9 x 3 x 9 lattice (127 of them), and as many
// beyond it.
std::vector<m3dV> ManipPlaces()
{
    std::vector<m3dV> places;
    // x runs fastest, then z, and y rises after 81 places. The last one, i = 126, has x = -8 + 0 *
    // 2 = -8, y = -1 + 1 = 0 and z = -8 + 5 * 2 = 2.
    for (int i = 0; i < kManipInBox; ++i)
        places.push_back({-8.0f + float(i % 9) * 2.0f, -1.0f + float(i / 81), -8.0f + float(i / 9 % 9) * 2.0f});
    // Starting x at 20 puts the whole group beyond the box's edge at 10, so these crates are there
    // only to be rejected.
    for (int i = 0; i < kManipInBox; ++i)
        places.push_back({20.0f + float(i % 9) * 2.0f, 0.0f, -8.0f + float(i / 9 % 9) * 2.0f});
    return places;
}

MANIP_WORLD& ManipWorld()
{
    static MANIP_WORLD* made = nullptr;
    if (made)
        return *made;
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    propRegisterSyncable();
    if (!droRegisterGravityProperty())
        std::abort();
    // Allocated once and not freed, so the addresses of its members given to the manipulator and
    // to Bullet stay valid for both benchmarks.
    made = new MANIP_WORLD();
    const aiBENCH_SCENE scene = aiBenchScene();
    // Each crate's bounds: a box of half-size 0.25, as Bullet's bodies.
    scene.solid->bounds = {{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}};
    // Static because the category is given its address and is itself never deleted. The name is
    // the same one pushed to categories, the list Scan is called with.
    static BRAND_ENTRY entry;
    entry.name = "bench_crate";
    auto* category = new droPHYS_CATEGORY();
    category->SetEntry(&entry);
    category->isManipulable = true;
    made->categories.Push(dsSTRID("bench_crate"));
    made->places = ManipPlaces();
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* gravityEntry = brand->FindDesc("gravity");
    // Parsed once ahead of the loop, where each crate's property is created from this entry and
    // takes its description from the entry's prototype.
    brand->ParseDescTree(gravityEntry);
    for (const m3dV& at : made->places) {
        auto* crate = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        objINSTANCE* instance = scene.scene->CreateInstance(scene.solid, nullptr);
        instance->Show();
        instance->SetGroups(1);   // a physics object's collision group
        crate->SetInstance(instance);
        iaMANAGER::Get().StartObject(crate, 0);
        instance->SetPosition(at);
        auto* gravity = dynamic_cast<propGRAVITY*>(propCreateObject(gravityEntry));
        gravity->SetDesc(dynamic_cast<propDESC*>(gravityEntry->prototype.Get()));
        gravity->Attach(crate, propCREATE_CONTEXT{});
        gravity->AddBody(new gravBODY());
        gravity->Init();
        crate->GetContainer()->AppendPlain(gravity);
        gravity->SetCategory(category);
        gravity->SetManipulable(true);
    }
    // Every crate got its position after its instance was created, so the grid is refreshed once,
    // when the last has been placed.
    scene.scene->RefreshInstanceGrid();
    made->manip = std::make_unique<droAI_MANIP>(made->host);

    made->dispatcher = std::make_unique<btCollisionDispatcher>(&made->configuration);
    made->world = std::make_unique<btCollisionWorld>(made->dispatcher.get(), &made->broadphase, &made->configuration);
    for (const m3dV& at : made->places) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&made->small);
        btTransform place;
        // btTransform's default constructor leaves its values unset; without this the rotation
        // would be garbage, as only the origin is set next.
        place.setIdentity();
        place.setOrigin(btVector3(at.x, at.y, at.z));
        object->setWorldTransform(place);
        made->world->addCollisionObject(object.get());
        made->objects.push_back(std::move(object));
    }
    made->world->updateAabbs();
    // The query is not added to the world, so it cannot turn up among its own results; contactTest
    // accepts an object that is outside the world.
    made->query.setCollisionShape(&made->scanBox);
    btTransform origin;
    origin.setIdentity();
    made->query.setWorldTransform(origin);
    return *made;
}

void BM_ManipScan127(benchmark::State& state)
{
    MANIP_WORLD& world = ManipWorld();
    int64_t found = 0;
    for (auto _ : state) {
        // Done inside the timed loop, so the cost of releasing the previous pass's state counts as
        // part of each scan.
        world.manip->ReleaseAll();
        world.manip->Scan(kManipScanHalf, world.categories);
        found = world.manip->Candidates().Count();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(found);
}
BENCHMARK(BM_ManipScan127);

// Bullet reports contact points, and two boxes can touch at several, so the set reduces them to
// one entry per body. Set query before the test: the callback needs it to tell the scan box from
// the body it touched.
struct MANIP_CONTACTS final : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override
    {
        // The query may arrive as either a or b, so the one that is not the query is taken.
        const btCollisionObject* other =
            a->getCollisionObject() == query ? b->getCollisionObject() : a->getCollisionObject();
        found.insert(other);
        return 0.0f;
    }
    const btCollisionObject* query = nullptr;
    std::unordered_set<const btCollisionObject*> found;
};

void BM_BulletContactTest127(benchmark::State& state)
{
    MANIP_WORLD& world = ManipWorld();
    int64_t found = 0;
    MANIP_CONTACTS contacts;
    contacts.query = &world.query;
    for (auto _ : state) {
        // Without this, later passes would find every body already in the set and skip the
        // insertions that the first pass pays for.
        contacts.found.clear();
        world.world->contactTest(&world.query, contacts);
        found = static_cast<int64_t>(contacts.found.size());
        benchmark::DoNotOptimize(found);
    }
    // One item is a whole contact test, as one item is a whole scan in the other benchmark, so the
    // two rates compare directly.
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(found);
}
BENCHMARK(BM_BulletContactTest127);

}   // namespace
