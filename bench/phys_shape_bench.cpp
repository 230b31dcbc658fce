// The mesh shapes' queries on a 100,000-triangle mesh: rays, sphere tests
// and gathers through physSHAPE (our filters, back-side tests and object
// lookups) beside Bullet's own mesh ray test and convex sweep on the same
// shape. Each iteration runs 1,024 queries spread over the mesh.
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/waved_grid.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_box_query.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_shape.h"

namespace {

constexpr int32_t kSide = 224;   // 2 x 224 x 224 = 100,352 triangles
constexpr int kQueries = 1024;

// The mesh, our shape over it, and Bullet's own shape over the same arrays.
struct FIXTURE {
    FIXTURE() : object(WavedGrid(kSide))
    {
        physUseEngineHeap();
        bool used = false;
        const physSHAPE_PART part{object, 1};
        shape = physSHAPE::CreateMesh(&part, 1, nullptr, 0, used);
        // Bullet reads the object's face and position streams in place: the descriptor holds
        // pointers and strides, not copies, so the object must outlive the array and the tree
        // built from it.
        btIndexedMesh mesh;
        mesh.m_numTriangles = object->faceCount;
        mesh.m_numVertices = object->vertexCount;
        mesh.m_triangleIndexBase = static_cast<const unsigned char*>(object->GetStream(m3dSTREAM_FACES));
        mesh.m_triangleIndexStride = 12;
        mesh.m_indexType = PHY_INTEGER;
        mesh.m_vertexBase = static_cast<const unsigned char*>(object->GetStream(m3dSTREAM_POSITIONS));
        mesh.m_vertexStride = 12;
        mesh.m_vertexType = PHY_FLOAT;
        array.addIndexedMesh(mesh, PHY_INTEGER);
        // The two flags ask for quantized boxes and for the tree to be built at once, so its cost
        // falls in the fixture and not in a timed query.
        reference = std::make_unique<btBvhTriangleMeshShape>(&array, true, true);
        // Points spread over the mesh (a fixed sequence).
        uint32_t seed = 12345;
        for (int i = 0; i < kQueries; ++i) {
            // Unsigned overflow wraps modulo 2^32, which this sequence relies on; the fixed seed
            // gives the same points on each run.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, so the quotient lies between 0 and 1 and x runs
            // from 1 to 223. For example, seed >> 8 = 8388608 gives one half, and x = 1 + 0.5 x
            // 222 = 112.
            const float x = 1.0f + float(seed >> 8) / float(1 << 24) * (kSide - 2);
            seed = seed * 1664525u + 1013904223u;
            const float z = 1.0f + float(seed >> 8) / float(1 << 24) * (kSide - 2);
            points.push_back(m3dV{x, 0.0f, z});
        }
    }
    // Both shapes were built over the object, so they go first and the object last. Bullet's shape
    // points into the object's streams until it is reset.
    ~FIXTURE()
    {
        reference.reset();
        shape.reset();
        m3dOBJECT::DeleteTree(object);
    }
    m3dOBJECT* object;
    std::unique_ptr<physSHAPE> shape;
    // The reference shape keeps a pointer to this member, so the array must be declared before it
    // and the fixture must not be copied or moved.
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> reference;
    std::vector<m3dV> points;
};

// Builds the fixture on the first call and returns the same one afterwards. The benchmarks call it
// before their timed loops, so the mesh and tree builds are not measured.
FIXTURE& Fixture()
{
    static FIXTURE fixture;
    return fixture;
}

btVector3 Kit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

void BM_ShapeRayCast(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int hits = 0;
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtRESULT hit;
            hit.Clear();
            hits += f.shape->RayCast(nullptr, p + m3dV{0, 5, 0}, p - m3dV{0, 5, 0}, nullptr, &hit);
        }
    // Each ray drops from 5 above its point to 5 below, and a hit is expected to add 1, so 10
    // iterations must count 10,240. Misses would mean the loop timed different work.
    if (hits != int(state.iterations()) * kQueries)
        state.SkipWithError("a ray missed the mesh");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ShapeRayCast);

// Bullet's closest-hit triangle ray callback on the same shape.
void BM_BulletMeshRayTest(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    class CLOSEST : public btTriangleRaycastCallback {
    public:
        using btTriangleRaycastCallback::btTriangleRaycastCallback;
        // Bullet takes the returned value as its new limit, so later triangles are reported only
        // when nearer: after a hit at 0.5, one at 0.7 is passed over.
        btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
        {
            hit = true;
            return fraction;
        }
        bool hit = false;
    };
    int hits = 0;
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            const btVector3 from = Kit(p + m3dV{0, 5, 0}), to = Kit(p - m3dV{0, 5, 0});
            CLOSEST callback(from, to);
            f.reference->performRaycast(&callback, from, to);
            hits += callback.hit ? 1 : 0;
        }
    if (hits != int(state.iterations()) * kQueries)
        state.SkipWithError("a ray missed the mesh");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletMeshRayTest);

void BM_ShapeSphereCast(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtSWEEP_RESULT hit;
            hit.ClearSweep();
            benchmark::DoNotOptimize(
                f.shape->SphereCast(nullptr, p + m3dV{0, 3, 0}, 0.5f, p + m3dV{1, -1, 0}, nullptr, hit));
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ShapeSphereCast);

// Bullet's convex sweep of a sphere over the triangles its path meets, each
// cast with the same GJK convex cast.
void BM_BulletMeshConvexSweep(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    btSphereShape sphere(0.5f);
    class SWEEP : public btTriangleCallback {
    public:
        SWEEP(btConvexShape* shape, const btTransform& from, const btTransform& to) : shape(shape), from(from), to(to)
        {
        }
        // Runs for each triangle whose bounds the swept box meets. The fraction carries the
        // earliest impact from one triangle to the next and stays 1 when nothing is touched.
        void processTriangle(btVector3* triangle, int, int) override
        {
            btTriangleShape tri(triangle[0], triangle[1], triangle[2]);
            // A triangle shape starts with a non-zero collision margin, which would thicken it and
            // bring the contact forward.
            tri.setMargin(0);
            btVoronoiSimplexSolver simplex;
            btGjkConvexCast cast(shape, &tri, &simplex);
            btConvexCast::CastResult result;
            result.m_fraction = fraction;
            const btTransform identity = btTransform::getIdentity();
            // The cast can succeed with an impact later than the best so far, so the comparison is
            // needed: 0.6, 0.4 and 0.5 leave 0.4, in whatever order they come.
            if (cast.calcTimeOfImpact(from, to, identity, identity, result) && result.m_fraction < fraction)
                fraction = result.m_fraction;
        }
        btConvexShape* shape;
        btTransform from, to;
        btScalar fraction = 1;
    };
    // Half extents of the box round the 0.5 sphere, relative to its centre. They must grow with
    // the radius, or the tree walk would pass over triangles the sphere can touch.
    const btVector3 r(0.5f, 0.5f, 0.5f);
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
            from.setOrigin(Kit(p + m3dV{0, 3, 0}));
            to.setOrigin(Kit(p + m3dV{1, -1, 0}));
            SWEEP callback(&sphere, from, to);
            f.reference->performConvexcast(&callback, from.getOrigin(), to.getOrigin(), -r, r);
            benchmark::DoNotOptimize(callback.fraction);
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletMeshConvexSweep);

void BM_ShapeSphereTest(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtRESULT hit;
            hit.Clear();
            benchmark::DoNotOptimize(f.shape->SphereTest(nullptr, p + m3dV{0, 0.5f, 0}, 1.0f, nullptr, hit));
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ShapeSphereTest);

void BM_ShapeGatherNear(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    std::vector<uint16_t> ids(4), counts(4);
    std::vector<uint32_t> triangles(256);
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            // The table points into the vectors above, which are allocated once, outside the timed
            // loop. It is made anew for each query, and its limits of 4 and 256 must not exceed
            // the vectors' sizes.
            physMESH_HIT_TABLE table{0, ids.data(), counts.data(), 0, triangles.data(), 4, 256};
            f.shape->GatherNear(p, 1.5f, nullptr, table, nullptr);
            benchmark::DoNotOptimize(table.objectCount);
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ShapeGatherNear);

}   // namespace
