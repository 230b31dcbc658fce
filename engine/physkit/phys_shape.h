// physSHAPE: the physics layer's collision shape, a Bullet shape with the
// engine's queries against it.
//
// Kinds: 1 a primitive (sphere, y-axis cylinder, capsule; what rigid
// bodies are made of), 3 a triangle mesh without its tree (the shape
// builder's first step, phys_shape_builder.h: its parts and their
// subparts only, no queries) and 4 a triangle mesh with its bounding-volume tree
// (what the mesh queries need; the object library's collision bodies are
// of this kind, physCOLLISION_BODY in engine/obj/obj_shape_kit.h). A mesh
// shape has parts: each is one collision object (an m3dOBJECT with an id),
// its triangles the object's faces over its positions and 16- or 32-bit
// faces; compact (quantised) positions are decoded into a float copy the
// shape owns. A hit names its object by the part and its triangle by the
// face index.
//
// The queries of cdtSHAPE answer on kind 4 only; every other kind finds
// nothing. Rays walk the tree (physMESH_TREE::WalkRay) and test each
// triangle with the kit's triangle ray test done in place, the answers
// those of the kit's own ray query to the bit; sphere casts use its convex
// cast of a sphere, sphere tests and gathering the triangles whose boxes
// meet the sphere's box measured with our own point-triangle distance.
// Triangles met from behind count only with CDTQ_KEEP_BACK_FACES or on a
// two-sided object (physOBJ_TWO_SIDED); a query that names its own object
// keeps either side unless its filter has CDTQ_RAY_BODIES. Everything is
// in the shape's own space. A shape is used for queries and as the shape
// of rigid bodies; it is never a body of the simulation world itself.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/physkit/phys_geometry_summary.h"

class btBvhTriangleMeshShape;
class btCollisionShape;
class btTriangleIndexVertexArray;
class btVector3;
class m3dOBJECT;
class physMESH_TREE;

// Shape kinds.
enum : int32_t {
    physSHAPE_PRIMITIVE = 1,
    physSHAPE_MESH = 3,
    physSHAPE_MESH_TREE = 4,
};

// Kind flag (m3dOBJECT::flags) of a collision object whose triangles count
// from both sides.
// The kit's least primitive size: a radius or half extent below it is
// refused (the primitive creators answer null, the asset reader names the
// shape, phystool says so), since Bullet's contacts and inertia fail for
// bodies that small.
inline constexpr float physMIN_SHAPE_SIZE = 0.01f;
// Bullet's collision margin of convex shapes: a moving body whose bounding
// sphere is smaller sweeps between steps whatever its speed (continuous
// collision, physBODY_PROXY).
inline constexpr float physKIT_COLLISION_MARGIN = 0.04f;

inline constexpr uint32_t physOBJ_TWO_SIDED = 0x200;

// One collision object of a mesh shape.
struct physSHAPE_PART {
    const m3dOBJECT* object = nullptr;
    uint16_t id = 0;
    // Material data: one 8-bit index per triangle into materialCount
    // 4-byte materials; a part without all three has none.
    const uint8_t* materialIndices = nullptr;
    const void* materials = nullptr;
    int32_t materialCount = 0;
};

// The triangle subpart the kit reads of one part: the buffers and their
// strides in bytes.
struct physMESH_SUBPART {
    const m3dOBJECT* user = nullptr;
    const void* vertexBase = nullptr;
    int32_t vertexStride = 0;
    int32_t vertexCount = 0;
    const void* indexBase = nullptr;
    int32_t indexBits = 16;
    int32_t indexStride = 0;
    int32_t triangleCount = 0;
    const uint8_t* materialIndexBase = nullptr;
    int32_t materialIndexBits = 0;
    int32_t materialIndexStride = 0;
    const void* materialBase = nullptr;
    int32_t materialStride = 0;
    int32_t materialCount = 0;
};

// Receives the triangles a box walk of a mesh shape meets (shape space).
class physSHAPE_TRIANGLE_VISITOR {
public:
    virtual ~physSHAPE_TRIANGLE_VISITOR() = default;
    // False stops handing triangles over (the walk itself runs on).
    virtual bool Visit(int32_t part, int32_t triangle, const m3dV corners[3]) = 0;
};

class physSHAPE : public physCOLLISION_BODY {
public:
    // A primitive over a Bullet shape (shared with the bodies made of it).
    static std::unique_ptr<physSHAPE> CreatePrimitive(std::shared_ptr<btCollisionShape> shape);
    // A mesh shape over count parts (1 to physSHAPE_MAX_PARTS); null when a
    // part has no faces or positions, or a face names a vertex out of range.
    // payload: a tree serialised by WriteAccelData, used when it reads back
    // whole, every leaf inside its part, and was made for this mesh as it
    // is now (usedCache), else the tree is built. Only the first part's
    // geometry is compared: a caller of several parts checks the others.
    static std::unique_ptr<physSHAPE> CreateMesh(const physSHAPE_PART* parts, int32_t count, const uint8_t* payload,
                                                 int32_t payloadSize, bool& usedCache);
    // A mesh shape without a tree (kind 3) over count parts (0 to
    // physSHAPE_MAX_PARTS); null as for CreateMesh.
    static std::unique_ptr<physSHAPE> CreateMeshWithoutTree(const physSHAPE_PART* parts, int32_t count);
    ~physSHAPE() override;

    // cdtSHAPE's queries.
    int32_t RayCast(const m3dOBJECT* own, const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* out) override;
    void GatherNear(const m3dV& centre, float radius, const m3dOBJECT* own, physMESH_HIT_TABLE& table,
                    cdtFILTER* filter) override;
    int32_t SphereTest(const m3dOBJECT* own, const m3dV& centre, float radius, cdtFILTER* filter,
                       cdtRESULT& out) override;
    int32_t SphereCast(const m3dOBJECT* own, const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                       cdtSWEEP_RESULT& out) override;
    int32_t CountRayHits(const m3dV& from, const m3dV& to) override;

    // The object library's operations (kind 4; the others do nothing).
    int32_t Collect(const m3dBOX& box, physTRIANGLE_COLLECTOR& collector) override;
    // Re-points the first part at object's buffers.
    bool BindVertexData(const m3dOBJECT& object) override;
    void RemoveFromWorld() override {}
    void WriteAccelData(float info[4], dsVECTOR<uint8_t>& payload) const override;

    // Hands every triangle whose box meets [boxMin, boxMax] to visitor (kind 4).
    void VisitTriangles(const m3dV& boxMin, const m3dV& boxMax, physSHAPE_TRIANGLE_VISITOR& visitor) const;
    int32_t CountParts() const { return m_parts.Count(); }
    // Part i; an empty part out of range.
    physSHAPE_PART GetPart(int32_t i) const;
    // The subpart of part i (kinds 3 and 4); an empty one out of range.
    physMESH_SUBPART GetSubpart(int32_t i) const;
    // The Bullet shape, shared with the rigid bodies made of it; null for a
    // mesh shape, whose Bullet shape lives only with its tree.
    std::shared_ptr<btCollisionShape> GetKitShape() const { return m_primitive; }
    // The Bullet shape of a mesh shape's tree (kind 4), which the shape
    // owns: the level's fixed bodies are made of it. Null for other kinds.
    btCollisionShape* GetTreeKitShape() const;

    static constexpr int32_t physSHAPE_MAX_PARTS = 1024;

private:
    struct PART;
    explicit physSHAPE(int32_t kind);
    bool InitMesh(const physSHAPE_PART* parts, int32_t count, const uint8_t* payload, int32_t payloadSize,
                  bool& usedCache);
    // Binds the parts; the sum of their faces, or -1.
    int32_t InitParts(const physSHAPE_PART* parts, int32_t count);
    bool BindPart(int32_t index, const m3dOBJECT& object);
    void MeshBox(m3dV& boxMin, m3dV& boxMax) const;
    // The part of a caller's object (-1 for none or another shape's).
    int32_t FindPart(const m3dOBJECT* own) const;
    // Hands visit(count, parts, triangles, corners) the triangles of the
    // tree's ray walk from from to to, a few at a time in the walk's order,
    // until it answers false (phys_shape_queries.cpp).
    template <typename VISIT>
    void WalkRayTriangles(const btVector3& from, const btVector3& to, VISIT&& visit) const;

    std::shared_ptr<btCollisionShape> m_primitive;
    dsVECTOR<PART*> m_parts;
    std::unique_ptr<btTriangleIndexVertexArray> m_mesh;
    physMESH_TREE* m_tree = nullptr;
    std::unique_ptr<btBvhTriangleMeshShape> m_meshShape;
    physGEOMETRY_SUMMARY m_summary;   // of the first part's mesh the tree was made for
};

// A mesh shape over one object (id 0), for the object library; the
// caller owns it. Null as for CreateMesh.
physCOLLISION_BODY* physCreateMeshBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                       bool& usedCache);
// The nearest point of triangle abc to p (three floats each).
void physClosestPointOnTriangle(const float p[3], const float a[3], const float b[3], const float c[3], float out[3]);
