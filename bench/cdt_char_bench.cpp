// The character mover: 100 characters walking circles over a
// 100,000-triangle level (the level's static collision behind the scene's
// queries), pushing each other, with 20 dynamic constraints announced every
// frame, beside 100 of Bullet's kinematic character controllers (capsule
// ghost objects with pair caches) over the same mesh making the same moves.
// One iteration is one frame of 100 moves: its time is the time per frame;
// "allocs/move" counts the engine heap's allocations per move.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/phys_level_bench.h"
#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_heap.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_push.h"
#include "engine/physactor/cdt_dyn_constraints.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_query_world.h"
#include "engine/physkit/phys_static_collision.h"

namespace {

// Times the same circular walks through two movers. FIXTURE builds the level, its static
// collision, the scene and the characters; its Frame moves them one after the other, while
// FillFromInstance tells the push code which character an instance belongs to. BULLET_FIXTURE
// takes its mesh and starting places from FIXTURE, so it builds that first if need be. Both are
// made on first use and live to the end of the process, so each benchmark run goes on from where
// the last one left the characters.
constexpr int32_t kSide = 224;   // 2 x 224 x 224 = 100,352 triangles
constexpr int kCharacters = 100;
constexpr int kConstraints = 20;
constexpr float kDt = 1.0f / 30.0f;
constexpr float kSpeed = 3.0f;   // units a second
constexpr float kLift = 0.7f;    // the body centre over the feet
constexpr float kFall = 3.0f;    // the owner's gravity in each move, units a second
constexpr uint32_t kCharacterGroup = 0x8;

// One unit cube node, the characters' and the constraints' instances.
m3dOBJECT* CubeNode()
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    o->ResizePositions(8);
    // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary 101)
    // is (0.5, 0, 0.5). The cube stands on y = 0, so an instance's position is its feet.
    for (int32_t i = 0; i < 8; ++i)
        o->SetVertex(i, m3dV{float(i & 1) - 0.5f, float((i >> 1) & 1), float((i >> 2) & 1) - 0.5f});
    // Two triangles a side, in the order -z, +z, -y, +y, -x, +x, each wound so that (b - a) x (c -
    // a) points out of the cube. Keep that winding when changing a row.
    static const int32_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    o->ResizeFaces(12);
    for (int32_t f = 0; f < 12; ++f)
        for (int32_t k = 0; k < 3; ++k)
            o->SetFaceVertexIndex(f, k, kFaces[f][k]);
    o->ComputeLocalBox(nullptr);
    return o;
}

class OWNER : public cdtCHAR_OWNER {
public:
    uint32_t GetCollisionMode() const override { return cdtCHAR_MODE_ALL; }
    const cdtCHAR_PARAMS& GetCdtParams() const override { return params; }
    bool KeepsBodiesOut() const override { return false; }
    // The slot is not checked: it must be from 0 to cdtCHAR_FILTER_COUNT - 1. The cast is there
    // because the method is const while its callers take a plain pointer.
    cdtFILTER* GetCdtFilter(int32_t slot) const override { return const_cast<cdtFILTER*>(&filters[slot]); }
    dsSTRID GetTeamId() const override { return team; }

    cdtCHAR_PARAMS params;
    dsSTRID team{"PLAYERS"};
    // The level's type bit; the characters' own group only for the bodies.
    cdtFILTER filters[cdtCHAR_FILTER_COUNT] = {cdtFILTER(0, ~kCharacterGroup, 0x1), cdtFILTER(0, ~kCharacterGroup, 0x1),
                                               cdtFILTER(CDTQ_NO_PHYSICS_WORLD, kCharacterGroup, 0x1),
                                               cdtFILTER(0, ~kCharacterGroup, 0x1)};
};

struct CHARACTER {
    OWNER owner;
    std::unique_ptr<cdtCHAR> part;
    objINSTANCE* instance = nullptr;
    // The feet are what the circle and the instance follow; the part itself is placed by its
    // centre, kLift higher.
    m3dV feet{0.0f, 0.0f, 0.0f};
    m3dV centreOfCircle{0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
};

struct FIXTURE;
// FillFromInstance is a plain function without a context argument, so it reaches the characters
// through this pointer.
FIXTURE* gFixture = nullptr;
bool FillFromInstance(objINSTANCE* instance, bool skipAi, cdtPUSH_BODY& out);

struct FIXTURE {
    FIXTURE()
    {
        physUseEngineHeap();
        // Type bit 0x01 is the one the owners' filters ask for; with another bit the two would no
        // longer match.
        level = PhysBenchGrid(kSide, 0.0f, 0x01);
        world.AddObject(level);
        // Each step feeds the next: the level data reads the world, the collision is built from
        // the level data, the queries answer from the collision, and only then are they installed
        // for the scene.
        levelData = std::make_unique<cdtLEVEL_DATA>(world);
        collision.SetCachePath(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                               "/bench_cdt_char.cdt");
        collision.Build(levelData.get(), builder);
        queries.SetStaticCollision(&collision);
        objSetPhysWorld(&queries);
        const m3dBOX bounds = {{-10, -100, -10}, {float(kSide) + 10, 100, float(kSide) + 10}};
        scene.SetBounds(&bounds);
        scene.BuildInstanceGrid();
        objSetScene(&scene);
        tpl = scene.AllocTemplate();
        tpl->AdoptRoot(CubeNode());
        tpl->bounds = {{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}};

        // The characters walk circles of radius 3 around points in the
        // middle of the level, ten by ten, 2.5 apart: neighbours meet.
        characters.resize(kCharacters);
        for (int i = 0; i < kCharacters; ++i) {
            CHARACTER& c = characters[size_t(i)];
            // The part is given the owner inside this element, so the vector has its full size
            // before the loop; growing it later would move the owners to new addresses.
            c.part = std::make_unique<cdtCHAR>(c.owner);
            // Column i % 10, row i / 10: character 37 circles (117.5, 107.5). Centres end at
            // 122.5, so the walks stay between 97 and 125.5, well inside the 224-unit level.
            c.centreOfCircle = m3dV{100.0f + float(i % 10) * 2.5f, 0.0f, 100.0f + float(i / 10) * 2.5f};
            c.angle = float(i) * 0.7f;
            c.feet = c.centreOfCircle + m3dV{3.0f * std::cos(c.angle), 0.6f, 3.0f * std::sin(c.angle)};
            c.part->Place(c.feet + m3dV{0, kLift, 0}, false);
            c.instance = scene.CreateInstance(tpl, nullptr);
            c.instance->SetPosition(c.feet);
            c.instance->Show();
            c.instance->SetGroups(kCharacterGroup);
        }
        // The constraints stand among the characters.
        for (int i = 0; i < kConstraints; ++i) {
            objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
            // Five a row, four rows, 5 apart: constraint 7 stands at x = 111, z = 106.
            instance->SetPosition(m3dV{101.0f + float(i % 5) * 5.0f, 0.3f, 101.0f + float(i / 5) * 5.0f});
            instance->Show();
            entENTITY* entity = new entENTITY();
            entity->SetInstance(instance);
            constraints.push_back(entity);
        }
        scene.RefreshInstanceGrid();
        cdtInstallDynConstraints();
        // Set before the fill function is installed, since that function reads it without a null
        // check.
        gFixture = this;
        cdtSetPushFill(FillFromInstance);
    }

    // One frame: the constraints announce themselves, every character
    // makes its move, and its instance follows.
    void Frame()
    {
        time += kDt;
        gsFRAME_STATE::SetGameTime(time);
        for (entENTITY* entity : constraints)
            cdtDynConstraintAdd(entity, entity->GetInstance()->GetRootObject());
        for (CHARACTER& c : characters) {
            // Arc over radius: 3 units a second for 1/30 s on a radius of 3 is 1/30 radian a
            // frame, so a full circle takes about 188 frames.
            const float next = c.angle + kSpeed * kDt / 3.0f;
            const m3dV target = c.centreOfCircle + m3dV{3.0f * std::cos(next), c.feet.y, 3.0f * std::sin(next)};
            c.angle = next;
            cdtMOVE_REQUEST request;
            request.params = c.owner.params;
            request.position = c.feet;
            request.centre = c.part->GetPosition();
            // Measured from where the feet really are, not from the last target: a character held
            // back or pushed aside asks for a longer step next frame. The target's y is not used;
            // the vertical part is the fall, 3 / 30 = 0.1 a frame.
            request.displacement = m3dV{target.x - c.feet.x, -kFall * kDt, target.z - c.feet.z};
            request.dt = kDt;
            c.part->MoveNow(request);
            // Stored at once, so characters later in the loop that ask FillFromInstance get this
            // one's new place, not that of the frame's start.
            c.feet = c.part->GetResult().newPosition;
            c.instance->SetPosition(c.feet);
        }
        scene.RefreshInstanceGrid();
    }

    m3dOBJECT* level = nullptr;
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> levelData;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    physQUERY_WORLD queries;
    objSCENE scene;
    objTEMPLATE* tpl = nullptr;
    std::vector<CHARACTER> characters;
    std::vector<entENTITY*> constraints;
    float time = 100.0f;
};

// A linear search through the characters. It returns false, with out untouched, for other
// instances such as the constraints', which share the template.
bool FillFromInstance(objINSTANCE* instance, bool, cdtPUSH_BODY& out)
{
    for (const CHARACTER& c : gFixture->characters)
        if (c.instance == instance) {
            out.base = c.feet;
            out.team = c.owner.team;
            out.radius = c.owner.params.radCdtAnim;
            out.height = c.owner.params.heightCdtAnim;
            return true;
        }
    return false;
}

FIXTURE& Fixture()
{
    static FIXTURE* fixture = new FIXTURE();
    return *fixture;
}

void BM_CdtCharFrame(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    // Runs at every call of this function, also when the library calls it again to settle the
    // iteration count; the allocation count is read after it, so growth in these frames is not
    // charged to the moves.
    for (int i = 0; i < 30; ++i)
        f.Frame();   // the lists reach their sizes
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state)
        f.Frame();
    state.counters["allocs/move"] =
        double(dsHeapGetAllocationCount() - before) / double(state.iterations() * kCharacters);
    // A check on the work done: a figure under 100 means that some characters were off the floor
    // after the last frame.
    int onFloor = 0;
    for (const CHARACTER& c : f.characters)
        onFloor += c.part->IsOnFloor() ? 1 : 0;
    state.counters["on floor"] = onFloor;
}
BENCHMARK(BM_CdtCharFrame)->Unit(benchmark::kMillisecond);

// Bullet's kinematic character controllers over the same mesh.
struct BULLET_FIXTURE {
    BULLET_FIXTURE()
    {
        FIXTURE& f = Fixture();
        m3dOBJECT* const meshes[1] = {f.level};
        bullet.Add(meshes);
        // Ghost objects learn of their overlaps through this callback. It must be in place before
        // the ghosts are added, or their pair caches miss the pairs made then and the controllers
        // sweep against nothing.
        bullet.broadPhase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        for (int i = 0; i < kCharacters; ++i) {
            // Takes the character's present place and angle, so the start depends on how many
            // frames FIXTURE has already run.
            const CHARACTER& c = f.characters[size_t(i)];
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            btTransform at = btTransform::getIdentity();
            at.setOrigin(PhysBenchKit(c.feet + m3dV{0, kLift, 0}));
            ghost->setWorldTransform(at);
            ghost->setCollisionShape(&capsule);
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            // The mask names the character group too, so the controllers meet each other as well
            // as the level.
            bullet.world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                            btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                                btBroadphaseProxy::CharacterFilter);
            controllers.push_back(std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 0.35f));
            ghosts.push_back(std::move(ghost));
            angles.push_back(c.angle);
            centres.push_back(c.centreOfCircle);
        }
    }

    void Frame()
    {
        for (size_t i = 0; i < controllers.size(); ++i) {
            const btVector3 at = ghosts[i]->getWorldTransform().getOrigin();
            const float next = angles[i] + kSpeed * kDt / 3.0f;
            angles[i] = next;
            const m3dV target = centres[i] + m3dV{3.0f * std::cos(next), 0.0f, 3.0f * std::sin(next)};
            // setWalkDirection takes the displacement of one step, not a speed, so the distance is
            // not divided by kDt. The y stays 0: falling is left to the controller's own gravity.
            controllers[i]->setWalkDirection(btVector3(target.x - at.x(), 0.0f, target.z - at.z()));
            // Called by hand because no simulation step runs here to update the controllers.
            controllers[i]->updateAction(&bullet.world, kDt);
        }
    }

    PHYS_BENCH_BULLET<1> bullet;
    btGhostPairCallback ghostPairs;
    // Radius 0.5 and 0.4 between the cap centres: 0.4 + 2 x 0.5 = 1.4 high. Half of that is kLift,
    // so the capsule's lowest point starts at the character's feet.
    btCapsuleShape capsule{0.5f, 0.4f};
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
    std::vector<float> angles;
    std::vector<m3dV> centres;
};

void BM_BulletKinematicFrame(benchmark::State& state)
{
    static BULLET_FIXTURE* fixture = new BULLET_FIXTURE();
    for (int i = 0; i < 30; ++i)
        fixture->Frame();
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state)
        fixture->Frame();
    state.counters["allocs/move"] =
        double(dsHeapGetAllocationCount() - before) / double(state.iterations() * kCharacters);
    int onFloor = 0;
    for (const auto& controller : fixture->controllers)
        onFloor += controller->onGround() ? 1 : 0;
    state.counters["on floor"] = onFloor;
}
BENCHMARK(BM_BulletKinematicFrame)->Unit(benchmark::kMillisecond);

}   // namespace
