// A 100,000-triangle template collision shape: built from the mesh, and
// loaded from our shape cache (the seal checked, the tree read and checked
// against the mesh, the body made), beside Bullet's own in-place
// serialisation of the same mesh's tree (the tree deserialised in its
// buffer and a shape made over it, no checks).
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/waved_grid.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_shape.h"

namespace {

constexpr int32_t kSide = 224;   // 2 x 224 x 224 = 100,352 triangles

struct MESH {
    MESH() : object(WavedGrid(kSide)) {}
    ~MESH() { m3dOBJECT::DeleteTree(object); }
    m3dOBJECT* object;
};

MESH& Mesh()
{
    static MESH mesh;
    return mesh;
}

void BM_ShapeBuild(benchmark::State& state)
{
    const m3dOBJECT& mesh = *Mesh().object;
    for (auto _ : state) {
        bool used = false;
        std::unique_ptr<physCOLLISION_BODY> body(physCreateMeshBody(mesh, nullptr, 0, used));
        benchmark::DoNotOptimize(body.get());
    }
    state.SetItemsProcessed(state.iterations() * mesh.faceCount);
}
BENCHMARK(BM_ShapeBuild)->Unit(benchmark::kMillisecond);

void BM_ShapeLoadOurCache(benchmark::State& state)
{
    const m3dOBJECT& mesh = *Mesh().object;
    bool used = false;
    std::unique_ptr<physCOLLISION_BODY> built(physCreateMeshBody(mesh, nullptr, 0, used));
    float info[4];
    dsVECTOR<uint8_t> payload, sealed;
    built->WriteAccelData(info, payload);
    cdtSealMeshData(payload.Data(), payload.Count(), sealed);
    for (auto _ : state) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (!cdtOpenMeshData(sealed.Data(), sealed.Count(), data, size))
            state.SkipWithError("the sealed data do not open");
        std::unique_ptr<physCOLLISION_BODY> body(physCreateMeshBody(mesh, data, size, used));
        if (!used)
            state.SkipWithError("the cache was not used");
        benchmark::DoNotOptimize(body.get());
    }
    state.SetItemsProcessed(state.iterations() * mesh.faceCount);
    state.counters["cache_bytes"] = double(sealed.Count());
}
BENCHMARK(BM_ShapeLoadOurCache)->Unit(benchmark::kMillisecond);

void BM_BulletInPlaceLoad(benchmark::State& state)
{
    // The kit allocates through the engine heap here too, as in the engine.
    physUseEngineHeap();
    const m3dOBJECT& mesh = *Mesh().object;
    btIndexedMesh part;
    part.m_numTriangles = mesh.faceCount;
    part.m_numVertices = mesh.vertexCount;
    part.m_triangleIndexBase = static_cast<const unsigned char*>(mesh.GetStream(m3dSTREAM_FACES));
    part.m_triangleIndexStride = 12;
    part.m_indexType = PHY_INTEGER;
    part.m_vertexBase = static_cast<const unsigned char*>(mesh.GetStream(m3dSTREAM_POSITIONS));
    part.m_vertexStride = 12;
    part.m_vertexType = PHY_FLOAT;
    btTriangleIndexVertexArray array;
    array.addIndexedMesh(part, PHY_INTEGER);
    btBvhTriangleMeshShape reference(&array, true, true);
    btOptimizedBvh* tree = reference.getOptimizedBvh();
    const unsigned size = tree->calculateSerializeBufferSize();
    void* source = btAlignedAlloc(size, 16);
    tree->serializeInPlace(source, size, false);
    void* buffer = btAlignedAlloc(size, 16);
    for (auto _ : state) {
        // The file's bytes come into a buffer, where the tree is used as it is.
        std::memcpy(buffer, source, size);
        btQuantizedBvh* loaded = btQuantizedBvh::deSerializeInPlace(buffer, size, false);
        btBvhTriangleMeshShape shape(&array, true, false);
        shape.setOptimizedBvh(static_cast<btOptimizedBvh*>(loaded));
        benchmark::DoNotOptimize(&shape);
    }
    state.SetItemsProcessed(state.iterations() * mesh.faceCount);
    state.counters["cache_bytes"] = double(size);
    btAlignedFree(buffer);
    btAlignedFree(source);
}
BENCHMARK(BM_BulletInPlaceLoad)->Unit(benchmark::kMillisecond);

}   // namespace
