// The visibility system's frame: 64 visibility domains, rooms of 10 x 10
// laid out 8 x 8 with 2 between them, 5 high; two cameras, each in a room
// of its own; all 1,500 instance slots of the scene held by moving
// instances of entities, scattered over the rooms and the gaps between
// them. Each iteration is one frame with the cameras-changed flag
// (visSYSTEM::SetCameras, then UpdateVisibility): the rooms classified for
// both cameras, every instance tested again against the seen rooms, the
// visibility written and the change sent.
//
// Beside it, the same tests as a plain loop over glm vectors: the rooms as
// boxes (their volumes are boxes, so the answers agree), the two cameras
// tested against every box, then each instance's position against every
// seen box, stopping once both cameras' bits are set, as ours does.
// Items are instances tested.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "engine/colgeom/cdt_flags.h"
#include "engine/env/vis_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/env/vis_test_support.h"

namespace {

constexpr int kSide = 8;   // rooms along each side: 64
constexpr float kRoom = 10.0f;
constexpr float kPitch = 12.0f;   // a room and the gap after it
constexpr float kHeight = 5.0f;
constexpr int kInstances = objSCENE_INSTANCE_SLOTS;
const m3dV kCamera0 = {1 * kPitch + 5.0f, 1.7f, 1 * kPitch + 5.0f};
const m3dV kCamera1 = {6 * kPitch + 5.0f, 1.7f, 5 * kPitch + 5.0f};

// The instance's place: a fixed scatter over the whole layout, gaps
// included, at heights inside and above the rooms.
m3dV Scatter(int i)
{
    const auto u = uint32_t(i) * 2654435761u;
    const float across = kSide * kPitch;
    return {float(u % 9601u) / 9600.0f * across, float((u >> 8) % 7u), float((u >> 16) % 9601u) / 9600.0f * across};
}

struct WORLD {
    objSCENE scene;
    visSYSTEM system;
    vis_test::DOMAINS domains;
    int entityStandIn = 0;   // the instances' entity: only its presence is asked
    std::vector<glm::vec3> boxMin, boxMax, positions;

    WORLD()
    {
        objSetScene(&scene);
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                const m3dBOX box = {{x * kPitch, 0.0f, z * kPitch}, {x * kPitch + kRoom, kHeight, z * kPitch + kRoom}};
                domains.Add(system, visDOM_DEFAULT_FLAGS, box);
                boxMin.emplace_back(box.min.x, box.min.y, box.min.z);
                boxMax.emplace_back(box.max.x, box.max.y, box.max.z);
            }
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->name = "mover";
        for (int i = 0; i < kInstances; ++i) {
            objINSTANCE* instance = scene.AllocInstance(tpl);
            instance->SetEntity(reinterpret_cast<entENTITY*>(&entityStandIn));
            instance->SetFlags2On(objINST2_WAS_NEW | cdtINST2_PVS_ROOT_POS);
            const m3dV at = Scatter(i);
            m3dMATR matrix;
            matrix.SetIdentity();
            matrix.SetTranslation(at.x, at.y, at.z);
            instance->SetMatrix(matrix);
            positions.emplace_back(at.x, at.y, at.z);
        }
    }
    ~WORLD()
    {
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (objINSTANCE* instance = scene.GetInstance(slot))
                instance->SetEntity(nullptr);
        objSetScene(nullptr);
    }
};

WORLD& World()
{
    static WORLD* world = new WORLD();
    return *world;
}

bool InBox(const glm::vec3& p, const glm::vec3& lo, const glm::vec3& hi)
{
    return glm::all(glm::greaterThanEqual(p, lo)) && glm::all(glm::lessThanEqual(p, hi));
}

// The plain loop's frame into bits (one byte per instance, as ours).
void PlainFrame(const WORLD& world, std::vector<uint8_t>& seen, std::vector<uint8_t>& bits)
{
    const glm::vec3 cameras[2] = {{kCamera0.x, kCamera0.y, kCamera0.z}, {kCamera1.x, kCamera1.y, kCamera1.z}};
    const size_t rooms = world.boxMin.size();
    for (size_t d = 0; d < rooms; ++d)
        seen[d] = uint8_t((InBox(cameras[0], world.boxMin[d], world.boxMax[d]) ? objVIS_CAMERA0 : 0) |
                          (InBox(cameras[1], world.boxMin[d], world.boxMax[d]) ? objVIS_CAMERA1 : 0));
    for (size_t i = 0; i < world.positions.size(); ++i) {
        uint8_t b = 0;
        for (size_t d = 0; d < rooms; ++d) {
            if (!seen[d] || !InBox(world.positions[i], world.boxMin[d], world.boxMax[d]))
                continue;
            b |= seen[d];
            if (b == (objVIS_CAMERA0 | objVIS_CAMERA1))
                break;
        }
        bits[i] = b != 0 ? b : objVIS_NO_CAMERA;
    }
}

void BM_UpdateVisibility(benchmark::State& state)
{
    WORLD& world = World();
    for (auto _ : state) {
        world.system.SetCameras(true, &kCamera0, &kCamera1);
        world.system.UpdateVisibility(&world.scene);
        benchmark::DoNotOptimize(world.scene.GetInstance(0)->GetVisState());
    }
    // Both answer the same for every instance.
    std::vector<uint8_t> seen(world.boxMin.size()), bits(world.positions.size());
    PlainFrame(world, seen, bits);
    int hidden = 0;
    for (int i = 0; i < kInstances; ++i) {
        const uint8_t ours = world.scene.GetInstance(i)->GetVisState() & 0x7;
        if (ours != bits[i]) {
            state.SkipWithError("the system and the plain loop disagree");
            return;
        }
        hidden += ours == objVIS_NO_CAMERA;
    }
    state.counters["hidden"] = hidden;
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_UpdateVisibility);

void BM_PlainBoxLoop(benchmark::State& state)
{
    const WORLD& world = World();
    std::vector<uint8_t> seen(world.boxMin.size()), bits(world.positions.size());
    for (auto _ : state) {
        PlainFrame(world, seen, bits);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainBoxLoop);

}   // namespace
