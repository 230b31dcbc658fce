// The gravity link's cylinder fallback: the candidates of 63 oriented boxes
// round a 40-unit aim segment within the grab radius (0.7), each box's
// exact distance from the segment and the sorted candidate list, beside
// Bullet's collision world sweeping a cylinder of that radius along the
// segment (btCollisionWorld::convexSweepTest, every hit collected) over
// the same boxes in a dynamic-tree broadphase. Both find the same boxes
// (checked before timing).
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "game/gravlink/gvl_target_search.h"

namespace {

// Both searches read the one scene that SETUP builds, and these constants fix the aim segment and
// radius for each of them. A box carries the same index on both sides, as its place in the box
// list and as Bullet's user index, which lets the results be compared.
constexpr int kBoxes = 63;
constexpr float kRadius = 0.7f;
constexpr float kLength = 40.0f;
const m3dV kFrom{0.0f, 0.0f, 0.0f};
const m3dV kTo{0.0f, 0.0f, kLength};

struct SETUP {
    SETUP()
    {
        std::mt19937 rng(225);
        // Centres stay between 6 and 34 along the segment, and the longest half-diagonal is about
        // 1.04, so no box comes near either end. There a flat-ended cylinder and a plain distance
        // from the segment could disagree.
        std::uniform_real_distribution<float> along(6.0f, 34.0f), off(0.0f, 2.2f), turn(0.0f, 6.2831853f),
            size(0.3f, 1.2f);
        while (int(boxes.size()) < kBoxes) {
            const float a = turn(rng), b = turn(rng);
            const m3dV x{std::cos(a), std::sin(a), 0.0f};
            m3dV z{-std::sin(a) * std::sin(b), std::cos(a) * std::sin(b), std::cos(b)};
            // Taking y from z and x, then z again from x and y, gives a right-handed orthonormal
            // set, which a Bullet rotation matrix needs.
            m3dV y = m3dV::Cross(z, x);
            y.NormalizeOrUp();
            z = m3dV::Cross(x, y);
            const m3dV sizes{size(rng), size(rng), size(rng)};
            const float angle = turn(rng), distance = off(rng);
            const m3dV centre{std::cos(angle) * distance, std::sin(angle) * distance, along(rng)};
            m3dOBOX box;
            // The box is stored by its corner, so half of each edge is taken off the centre.
            box.Set(centre - (x * sizes.x + y * sizes.y + z * sizes.z) * 0.5f, x, y, z, sizes);
            // Leave out boxes whose distance is too near the radius to call.
            if (std::fabs(gvlSegmentBoxDistance(kFrom, kTo, box) - kRadius) < 0.02f)
                continue;
            boxes.push_back(box);
        }
        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
        for (const m3dOBOX& box : boxes) {
            shapes.push_back(
                std::make_unique<btBoxShape>(btVector3(box.size[0] * 0.5f, box.size[1] * 0.5f, box.size[2] * 0.5f)));
            const m3dV c =
                box.corner + (box.axis[0] * box.size[0] + box.axis[1] * box.size[1] + box.axis[2] * box.size[2]) * 0.5f;
            // btMatrix3x3 takes its values row by row, so the box axes become the columns.
            btMatrix3x3 basis(box.axis[0].x, box.axis[1].x, box.axis[2].x, box.axis[0].y, box.axis[1].y, box.axis[2].y,
                              box.axis[0].z, box.axis[1].z, box.axis[2].z);
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shapes.back().get());
            object->setWorldTransform(btTransform(basis, btVector3(c.x, c.y, c.z)));
            // Read before the push, so the first object gets 0, matching its box.
            object->setUserIndex(int(objects.size()));
            world->addCollisionObject(object.get());
            objects.push_back(std::move(object));
        }
        world->updateAabbs();
    }
    ~SETUP()
    {
        // Members are destroyed in reverse order, objects before world. They must leave the world
        // first, as its destructor still walks the objects it holds.
        for (auto& object : objects)
            world->removeCollisionObject(object.get());
    }

    std::vector<m3dOBOX> boxes;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

SETUP& Setup()
{
    // Built on the first call, outside the timed loops, then shared by both benchmarks.
    static SETUP setup;
    return setup;
}

// The cylinder search's pass over the parts: the bounding-sphere test, the
// exact distance, the key and the sorted list.
void OurCandidates(const std::vector<m3dOBOX>& boxes, dsVECTOR<gvlCANDIDATE>& out)
{
    out.Clear();
    const m3dV d = kTo - kFrom;
    const float lengthSq = m3dV::Dot(d, d);
    for (int i = 0; i < int(boxes.size()); ++i) {
        const m3dOBOX& box = boxes[size_t(i)];
        const m3dV half = (box.axis[0] * box.size[0] + box.axis[1] * box.size[1] + box.axis[2] * box.size[2]) * 0.5f;
        const m3dV centre = box.corner + half;
        // Nearest point of the segment to the centre, as a fraction: a centre at z = 10 gives 400
        // / 1600 = 0.25.
        const float t = std::clamp(m3dV::Dot(centre - kFrom, d) / lengthSq, 0.0f, 1.0f);
        // Cheap rejection by the sphere round the box. A unit box has a half-diagonal of 0.866, so
        // at 1.6 from the segment it leaves 0.734 and is skipped.
        if ((kFrom + d * t - centre).Length() - half.Length() > kRadius)
            continue;
        const float distance = gvlSegmentBoxDistance(kFrom, kTo, box);
        if (distance > kRadius)
            continue;
        gvlCANDIDATE candidate;
        // The pointer only carries the box index: box 0 becomes 16 and box 4 becomes 80. Adding
        // one keeps box 0 from being null.
        candidate.instance = reinterpret_cast<objINSTANCE*>(uintptr_t(i + 1) * 16);
        candidate.reference = centre;
        // Distance 0.35 with the centre 20 away gives 0.5 * 0.5 = 0.25. A box the segment passes
        // through gets 0 at any range.
        candidate.key = (distance / kRadius) * ((centre - kFrom).Length() / kLength);
        gvlInsertCandidate(out, candidate);
    }
}

struct COLLECT final : btCollisionWorld::ConvexResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
    {
        hits.push_back(result.m_hitCollisionObject->getUserIndex());
        // m_closestHitFraction is left alone, so a near hit doesn't cut the sweep short for boxes
        // further on.
        return 1.0f;
    }
    std::vector<int> hits;
};

void BulletCandidates(SETUP& setup, COLLECT& collect)
{
    // Half extents: a disc 0.02 thick that sweeps out the cylinder as it moves along z.
    static const btCylinderShapeZ cylinder(btVector3(kRadius, kRadius, 0.01f));
    collect.hits.clear();
    collect.m_closestHitFraction = 1.0f;
    const btTransform from(btMatrix3x3::getIdentity(), btVector3(kFrom.x, kFrom.y, kFrom.z));
    const btTransform to(btMatrix3x3::getIdentity(), btVector3(kTo.x, kTo.y, kTo.z));
    setup.world->convexSweepTest(&cylinder, from, to, collect);
}

bool SameCandidates(SETUP& setup)
{
    dsVECTOR<gvlCANDIDATE> ours;
    OurCandidates(setup.boxes, ours);
    std::set<int> a;
    for (const gvlCANDIDATE& c : ours)
        a.insert(int(reinterpret_cast<uintptr_t>(c.instance) / 16) - 1);
    COLLECT collect;
    BulletCandidates(setup, collect);
    const std::set<int> b(collect.hits.begin(), collect.hits.end());
    // Sets are compared because the two lists differ in order. Two empty results count as failure,
    // since they would prove nothing.
    return a == b && !a.empty();
}

void BM_GvlCylinderCandidates(benchmark::State& state)
{
    SETUP& setup = Setup();
    if (!SameCandidates(setup)) {
        state.SkipWithError("the two searches found different boxes");
        return;
    }
    dsVECTOR<gvlCANDIDATE> out;
    for (auto _ : state) {
        OurCandidates(setup.boxes, out);
        benchmark::DoNotOptimize(out.Count());
    }
    state.counters["candidates"] = double(out.Count());
}
BENCHMARK(BM_GvlCylinderCandidates);

void BM_BulletCylinderSweep(benchmark::State& state)
{
    SETUP& setup = Setup();
    // Reused across iterations. BulletCandidates empties it each time, so the final count is that
    // of one sweep.
    COLLECT collect;
    for (auto _ : state) {
        BulletCandidates(setup, collect);
        benchmark::DoNotOptimize(collect.hits.size());
    }
    state.counters["candidates"] = double(collect.hits.size());
}
BENCHMARK(BM_BulletCylinderSweep);

}   // namespace
