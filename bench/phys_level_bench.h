// The level the static-collision benchmarks query and its Bullet twin: waved
// grids laid side by side along x (16-bit faces, fronts upward), Bullet's
// collision world over the same meshes, and seeded query points spread over
// the grids.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_kit_heap.h"

// A grid of squares x squares unit squares placed at x offset, its heights
// gently waved, with the first flag word. The caller deletes it.
inline m3dOBJECT* PhysBenchGrid(int32_t squares, float offset, uint32_t flags)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    const int32_t side = squares + 1;
    o->ResizePositions(side * side);
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            o->SetVertex(z * side + x, m3dV{offset + float(x), float((x * 7 + z * 13) % 5) * 0.1f, float(z)});
    o->ResizeFaces(2 * squares * squares);
    int32_t f = 0;
    for (int32_t z = 0; z < squares; ++z)
        for (int32_t x = 0; x < squares; ++x) {
            const int32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const int32_t t[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& tri : t) {
                for (int32_t k = 0; k < 3; ++k)
                    o->SetFaceVertexIndex(f, k, tri[k]);
                ++f;
            }
        }
    o->flags64[0] = flags;
    return o;
}

// `count` points on the ground plane in [1, 1 + width) x [1, 1 + depth),
// the same ones on every run.
inline std::vector<m3dV> PhysBenchPoints(int count, float width, float depth)
{
    std::vector<m3dV> points;
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = 1.0f + float(seed >> 8) / float(1 << 24) * width;
        seed = seed * 1664525u + 1013904223u;
        const float z = 1.0f + float(seed >> 8) / float(1 << 24) * depth;
        points.push_back(m3dV{x, 0.0f, z});
    }
    return points;
}

inline btVector3 PhysBenchKit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

// Bullet's collision world over COUNT meshes, each in its own tree.
template <int COUNT>
struct PHYS_BENCH_BULLET {
    // Adds the meshes (16-bit faces) and brings the world's bounds up to
    // date.
    void Add(m3dOBJECT* const (&objects)[COUNT])
    {
        for (int g = 0; g < COUNT; ++g) {
            btIndexedMesh mesh;
            mesh.m_numTriangles = objects[g]->faceCount;
            mesh.m_numVertices = objects[g]->vertexCount;
            mesh.m_triangleIndexBase = static_cast<const unsigned char*>(objects[g]->GetStream(m3dSTREAM_FACES));
            mesh.m_triangleIndexStride = 6;
            mesh.m_indexType = PHY_SHORT;
            mesh.m_vertexBase = static_cast<const unsigned char*>(objects[g]->GetStream(m3dSTREAM_POSITIONS));
            mesh.m_vertexStride = 12;
            mesh.m_vertexType = PHY_FLOAT;
            arrays[g].addIndexedMesh(mesh, PHY_SHORT);
            shapes[g] = std::make_unique<btBvhTriangleMeshShape>(&arrays[g], true, true);
            bodies[g].setCollisionShape(shapes[g].get());
            world.addCollisionObject(&bodies[g]);
        }
        world.updateAabbs();
    }

    // The kit takes the engine's heap before the members below allocate, so
    // every block goes back to the allocator that made it whichever
    // benchmark builds its world first (random interleaving may run the
    // peer's first).
    struct ENGINE_HEAP {
        ENGINE_HEAP() { physUseEngineHeap(); }
    } heap;
    btTriangleIndexVertexArray arrays[COUNT];
    std::unique_ptr<btBvhTriangleMeshShape> shapes[COUNT];
    btCollisionObject bodies[COUNT];
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadPhase;
    btCollisionWorld world{&dispatcher, &broadPhase, &configuration};
};
