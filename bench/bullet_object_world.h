// Bullet's collision world over the triangles of engine objects, each
// object its own tree (16-bit faces, float positions, read in place): the
// peer of the benchmarks that cast rays through our static collision.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <memory>
#include <vector>

#include "engine/obj/m3d_object.h"

// Wraps each object's face and position streams in a Bullet mesh, builds a tree shape over it and
// enters it in the world as a body with an identity transform. The vertices and indexes stay in
// the streams, so the objects must outlive this and keep their streams where they are. Index i is
// the same object in arrays, shapes and bodies, each pointing into the one before.
struct BULLET_OBJECT_WORLD {
    explicit BULLET_OBJECT_WORLD(const std::vector<m3dOBJECT*>& objects)
    {
        for (m3dOBJECT* object : objects) {
            arrays.push_back(std::make_unique<btTriangleIndexVertexArray>());
            btIndexedMesh mesh;
            mesh.m_numTriangles = object->faceCount;
            mesh.m_numVertices = object->vertexCount;
            mesh.m_triangleIndexBase = static_cast<const unsigned char*>(object->GetStream(m3dSTREAM_FACES));
            // Three 16-bit indexes a face make 3 x 2 = 6 bytes; three floats a position make 3 x 4
            // = 12 below.
            mesh.m_triangleIndexStride = 6;
            mesh.m_indexType = PHY_SHORT;
            mesh.m_vertexBase = static_cast<const unsigned char*>(object->GetStream(m3dSTREAM_POSITIONS));
            mesh.m_vertexStride = 12;
            mesh.m_vertexType = PHY_FLOAT;
            // The index type is passed again because addIndexedMesh overwrites the mesh's own with
            // this argument, which defaults to 32-bit.
            arrays.back()->addIndexedMesh(mesh, PHY_SHORT);
            shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(arrays.back().get(), true, true));
            bodies.push_back(std::make_unique<btCollisionObject>());
            bodies.back()->setCollisionShape(shapes.back().get());
            world.addCollisionObject(bodies.back().get());
        }
        world.updateAabbs();
    }
    ~BULLET_OBJECT_WORLD()
    {
        for (auto& body : bodies)
            world.removeCollisionObject(body.get());
    }
    BULLET_OBJECT_WORLD(const BULLET_OBJECT_WORLD&) = delete;
    BULLET_OBJECT_WORLD& operator=(const BULLET_OBJECT_WORLD&) = delete;

    std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays;
    std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> bodies;
    // The world keeps pointers to these three, so they are declared before it and destroyed after
    // it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadPhase;
    btCollisionWorld world{&dispatcher, &broadPhase, &configuration};
};
