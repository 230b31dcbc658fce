/*
 * Holds either a ready-made Bullet primitive or a triangle mesh laid over the vertex and face
 * buffers of engine objects. For a mesh, InitParts creates the part records and BindPart points
 * Bullet's index array at each object's buffers; InitMesh then reads a stored tree or builds one
 * and hands it to the mesh shape. Queries walk that tree through VisitTriangles. Buffers that need
 * no decoding are read in place, so they must stay valid while the shape uses them.
 */
#include "engine/physkit/phys_shape.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cstring>

#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_mesh_tree.h"

// The buffers one part is bound to.
struct physSHAPE::PART {
    physSHAPE_PART record;
    // Both counts are fixed at creation; BindPart refuses an object whose counts differ.
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    dsVECTOR<float> floats;   // positions decoded from the compact form
    // The buffers and formats of the last successful bind, which let BindPart skip a repeated one.
    // Null until the first.
    const void* boundPositions = nullptr;
    const void* boundFaces = nullptr;
    bool boundWide = false;
    bool boundCompact = false;
};

namespace {

// Bullet's triangle callback has no way to end the walk, so once the visitor returns false the
// remaining triangles are still delivered here but dropped.
class VISIT_CALLBACK : public btTriangleCallback {
public:
    explicit VISIT_CALLBACK(physSHAPE_TRIANGLE_VISITOR& visitor) : visitor(visitor) {}
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        if (stopped)
            return;
        const m3dV corners[3] = {physFromKit(triangle[0]), physFromKit(triangle[1]), physFromKit(triangle[2])};
        stopped = !visitor.Visit(partId, triangleIndex, corners);
    }
    physSHAPE_TRIANGLE_VISITOR& visitor;
    bool stopped = false;
};

// Passes on the triangle index without its part number, so a collector cannot tell the parts of a
// multi-part mesh apart.
class COLLECT_VISITOR : public physSHAPE_TRIANGLE_VISITOR {
public:
    explicit COLLECT_VISITOR(physTRIANGLE_COLLECTOR& collector) : collector(collector) {}
    bool Visit(int32_t, int32_t triangle, const m3dV corners[3]) override
    {
        collector.AddTriangle(triangle, corners);
        ++count;
        return true;
    }
    physTRIANGLE_COLLECTOR& collector;
    int32_t count = 0;
};

}   // namespace

physSHAPE::physSHAPE(int32_t kind) : physCOLLISION_BODY(kind) {}

physSHAPE::~physSHAPE()
{
    // The mesh shape does not own the tree it was given; both read the
    // parts' buffers.
    m_meshShape.reset();
    delete m_tree;
    m_mesh.reset();
    for (int32_t i = 0; i < m_parts.Count(); ++i)
        delete m_parts[i];
}

std::unique_ptr<physSHAPE> physSHAPE::CreatePrimitive(std::shared_ptr<btCollisionShape> shape)
{
    if (!shape)
        return nullptr;
    std::unique_ptr<physSHAPE> out(new physSHAPE(physSHAPE_PRIMITIVE));
    out->m_primitive = std::move(shape);
    return out;
}

// Returns null on any failure. usedCache is true only when a shape is returned and its tree came
// from the payload; otherwise the tree was built afresh.
std::unique_ptr<physSHAPE> physSHAPE::CreateMesh(const physSHAPE_PART* parts, int32_t count, const uint8_t* payload,
                                                 int32_t payloadSize, bool& usedCache)
{
    usedCache = false;
    if (!parts || count < 1 || count > physSHAPE_MAX_PARTS)
        return nullptr;
    physUseEngineHeap();
    std::unique_ptr<physSHAPE> out(new physSHAPE(physSHAPE_MESH_TREE));
    if (!out->InitMesh(parts, count, payload, payloadSize, usedCache)) {
        usedCache = false;
        return nullptr;
    }
    return out;
}

// Zero parts are allowed here, and InitParts then returns 0, which is why only a negative result
// counts as failure. With no mesh shape made, VisitTriangles reports nothing for such a shape.
std::unique_ptr<physSHAPE> physSHAPE::CreateMeshWithoutTree(const physSHAPE_PART* parts, int32_t count)
{
    if (count < 0 || count > physSHAPE_MAX_PARTS || (count > 0 && !parts))
        return nullptr;
    physUseEngineHeap();
    std::unique_ptr<physSHAPE> out(new physSHAPE(physSHAPE_MESH));
    if (out->InitParts(parts, count) < 0)
        return nullptr;
    return out;
}

// Returns the total number of faces, or -1 at the first part that cannot be used. Parts made up to
// then stay in m_parts for the destructor to free.
int32_t physSHAPE::InitParts(const physSHAPE_PART* parts, int32_t count)
{
    m_mesh = std::make_unique<btTriangleIndexVertexArray>();
    int32_t totalFaces = 0;
    for (int32_t i = 0; i < count; ++i) {
        const m3dOBJECT* object = parts[i].object;
        PART* part = new PART;
        // Pushed before any check, so a failure below cannot leak the part and BindPart can find
        // it by index.
        m_parts.Push(part);
        if (!object)
            return -1;
        part->record = parts[i];
        // Materials come whole or not at all.
        if (!part->record.materialIndices || !part->record.materials || part->record.materialCount < 1) {
            part->record.materialIndices = nullptr;
            part->record.materials = nullptr;
            part->record.materialCount = 0;
        }
        // The counts must be set before BindPart runs, because it compares the object against
        // them.
        part->faceCount = object->faceCount;
        part->vertexCount = object->vertexCount;
        // The tree's leaves hold 21 bits of triangle index.
        if (part->faceCount < 1 || part->vertexCount < 1 || part->faceCount >= (1 << 21) || !BindPart(i, *object))
            return -1;
        totalFaces += part->faceCount;
    }
    return totalFaces;
}

bool physSHAPE::InitMesh(const physSHAPE_PART* parts, int32_t count, const uint8_t* payload, int32_t payloadSize,
                         bool& usedCache)
{
    const int32_t totalFaces = InitParts(parts, count);
    if (totalFaces < 0)
        return false;
    // The summary comes from the first part alone; it is handed to Read with a stored tree and to
    // Write when one is saved.
    if (!physSummariseGeometry(parts[0].object, m_summary))
        return false;
    m_tree = new physMESH_TREE();
    dsVECTOR<int32_t> partFaces;
    for (int32_t i = 0; i < count; ++i)
        partFaces.Push(m_parts[i]->faceCount);
    // A missing or rejected payload is not an error: the tree is then built from the bound
    // triangles.
    if (payload && m_tree->Read(payload, payloadSize, partFaces.Data(), count, m_summary)) {
        usedCache = true;
    } else {
        m3dV boxMin, boxMax;
        MeshBox(boxMin, boxMax);
        m_tree->build(m_mesh.get(), true, physToKit(boxMin), physToKit(boxMax));
    }
    // The last argument keeps Bullet from building a tree of its own; m_tree is supplied on the
    // next line instead.
    m_meshShape = std::make_unique<btBvhTriangleMeshShape>(m_mesh.get(), true, false);
    m_meshShape->setOptimizedBvh(m_tree);
    return true;
}

// Moves part 0 to another object's buffers while keeping the tree, so the object must hold the
// same geometry with its triangles in the same order. The part's record, which FindPart and
// GetPart read, still names the original object.
bool physSHAPE::BindVertexData(const m3dOBJECT& object)
{
    return GetKind() == physSHAPE_MESH_TREE && m_parts.Count() > 0 && BindPart(0, object);
}

// All checks come before the first change, so a refused object leaves the previous binding as it
// was.
bool physSHAPE::BindPart(int32_t index, const m3dOBJECT& object)
{
    PART& part = *m_parts[index];
    const void* positions = object.GetStream(m3dSTREAM_POSITIONS);
    const void* faces = object.GetStream(m3dSTREAM_FACES);
    if (!positions || !faces || object.faceCount != part.faceCount || object.vertexCount != part.vertexCount)
        return false;
    // Bound to these buffers already (every query rebinds): their faces
    // were checked then. Compact positions are decoded again only for
    // another buffer.
    const bool wide = (object.GetFormat() & m3dFMT_FACES32) != 0;
    const bool compact = (object.GetFormat() & m3dFMT_QUANT_POSITIONS) != 0;
    if (positions == part.boundPositions && faces == part.boundFaces && wide == part.boundWide &&
        compact == part.boundCompact)
        return true;
    // The kit reads the faces as given: every index must name a vertex.
    for (int32_t f = 0; f < part.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = object.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= part.vertexCount)
                return false;
        }
    btIndexedMesh mesh;
    mesh.m_numTriangles = part.faceCount;
    mesh.m_numVertices = part.vertexCount;
    mesh.m_vertexType = PHY_FLOAT;
    mesh.m_triangleIndexBase = static_cast<const unsigned char*>(faces);
    // Three indices make a face: 3 x 4 bytes with 32-bit indices, 3 x 2 with 16-bit ones.
    mesh.m_triangleIndexStride = wide ? 12 : 6;
    mesh.m_indexType = wide ? PHY_INTEGER : PHY_SHORT;
    if (compact) {
        // Three packed floats a vertex: 100 vertices take 300 floats, and vertex 2 occupies
        // entries 6 to 8. This matches the stride of 12 set below.
        part.floats.Resize(part.vertexCount * 3);
        m3dV v;
        for (int32_t i = 0; i < part.vertexCount; ++i) {
            // A vertex that cannot be read becomes the origin, so later vertices keep their places
            // and the face indices stay right.
            if (!object.GetVertex(i, v))
                v = m3dV{0, 0, 0};
            part.floats[3 * i] = v.x;
            part.floats[3 * i + 1] = v.y;
            part.floats[3 * i + 2] = v.z;
        }
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(part.floats.Data());
    } else {
        // Positions are read in place here, so a decoded copy from an earlier compact buffer is no
        // longer needed.
        part.floats.Destroy();
        mesh.m_vertexBase = static_cast<const unsigned char*>(positions);
    }
    mesh.m_vertexStride = 12;
    IndexedMeshArray& meshes = m_mesh->getIndexedMeshArray();
    // InitParts binds parts in order, so a first bind appends at exactly this index; a rebind
    // overwrites the entry. The index type is passed explicitly because addIndexedMesh sets it
    // from its argument, which defaults to 32-bit.
    if (meshes.size() <= index)
        m_mesh->addIndexedMesh(mesh, mesh.m_indexType);
    else
        meshes[index] = mesh;
    part.boundPositions = positions;
    part.boundFaces = faces;
    part.boundWide = wide;
    part.boundCompact = compact;
    return true;
}

// The box around the bound vertices, widened a little so the tree's
// quantisation keeps every triangle inside it.
void physSHAPE::MeshBox(m3dV& boxMin, m3dV& boxMax) const
{
    // The box starts inside out, so the first vertex sets both corners. Vertices from 0 to 1 on an
    // axis end as -0.01 to 1.01.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-lo);
    const IndexedMeshArray& meshes = m_mesh->getIndexedMeshArray();
    for (int32_t p = 0; p < meshes.size(); ++p)
        for (int32_t i = 0; i < meshes[p].m_numVertices; ++i) {
            float v[3];
            std::memcpy(v, meshes[p].m_vertexBase + size_t(i) * 12, sizeof v);
            const btVector3 at(v[0], v[1], v[2]);
            lo.setMin(at);
            hi.setMax(at);
        }
    const btVector3 margin(0.01f, 0.01f, 0.01f);
    boxMin = physFromKit(lo - margin);
    boxMax = physFromKit(hi + margin);
}

// Null for a primitive or a mesh without a tree. The shape stays owned by this object, so the
// pointer must not outlive it.
btCollisionShape* physSHAPE::GetTreeKitShape() const { return m_meshShape.get(); }

physSHAPE_PART physSHAPE::GetPart(int32_t i) const
{
    return i >= 0 && i < m_parts.Count() ? m_parts[i]->record : physSHAPE_PART{};
}

physMESH_SUBPART physSHAPE::GetSubpart(int32_t i) const
{
    physMESH_SUBPART out;
    if (!m_mesh || i < 0 || i >= m_parts.Count() || i >= m_mesh->getIndexedMeshArray().size())
        return out;
    const btIndexedMesh& mesh = m_mesh->getIndexedMeshArray()[i];
    const physSHAPE_PART& record = m_parts[i]->record;
    out.user = record.object;
    out.vertexBase = mesh.m_vertexBase;
    out.vertexStride = mesh.m_vertexStride;
    out.vertexCount = mesh.m_numVertices;
    out.indexBase = mesh.m_triangleIndexBase;
    out.indexBits = mesh.m_indexType == PHY_INTEGER ? 32 : 16;
    out.indexStride = mesh.m_triangleIndexStride;
    out.triangleCount = mesh.m_numTriangles;
    // InitParts zeroes the count when any material data is missing, so this one test covers both
    // pointers as well.
    if (record.materialCount > 0) {
        out.materialIndexBase = record.materialIndices;
        out.materialIndexBits = 8;
        out.materialIndexStride = 1;
        out.materialBase = record.materials;
        out.materialStride = 4;
        out.materialCount = record.materialCount;
    }
    return out;
}

// Compares addresses, not geometry. A null object skips the loop and gives -1.
int32_t physSHAPE::FindPart(const m3dOBJECT* own) const
{
    for (int32_t i = 0; own && i < m_parts.Count(); ++i)
        if (m_parts[i]->record.object == own)
            return i;
    return -1;
}

// The box is in the mesh's own coordinates. The tree compares boxes, so a triangle may be visited
// although only its bounds, and not its surface, reach the query box.
void physSHAPE::VisitTriangles(const m3dV& boxMin, const m3dV& boxMax, physSHAPE_TRIANGLE_VISITOR& visitor) const
{
    if (!m_meshShape)
        return;
    VISIT_CALLBACK callback(visitor);
    m_meshShape->processAllTriangles(&callback, physToKit(boxMin), physToKit(boxMax));
}

// The count is of triangles handed over, including those that merely have overlapping bounds.
int32_t physSHAPE::Collect(const m3dBOX& box, physTRIANGLE_COLLECTOR& collector)
{
    COLLECT_VISITOR visitor(collector);
    VisitTriangles(box.min, box.max, visitor);
    return visitor.count;
}

// Without a tree, info and payload are left exactly as the caller passed them.
void physSHAPE::WriteAccelData(float info[4], dsVECTOR<uint8_t>& payload) const
{
    if (m_tree)
        m_tree->Write(payload, info, m_summary);
}

// The caller owns the returned body and must delete it; null means the mesh could not be made.
physCOLLISION_BODY* physCreateMeshBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                       bool& usedCache)
{
    const physSHAPE_PART part{&object, 0};
    return physSHAPE::CreateMesh(&part, 1, payload, payloadSize, usedCache).release();
}
