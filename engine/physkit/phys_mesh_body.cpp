/*
 * Answers segment, box, nearest-point and sphere-sweep queries against one triangle mesh through a
 * Bullet shape and its bounding-volume tree. Creation binds the object's buffers, reads the tree
 * from the payload or builds it, and hands it to the shape. A query sends a small callback through
 * the shape and turns what it gathered into a result; a face of -1 means nothing was met.
 * BindVertexData can later point the same mesh at other buffers with equal counts, while the tree
 * stays as made.
 */
#include "engine/physkit/phys_mesh_body.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <cstring>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_mesh_tree.h"

namespace {

btVector3 ToKit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

m3dV FromKit(const btVector3& v) { return m3dV{float(v.x()), float(v.y()), float(v.z())}; }

float Distance(const m3dV& a, const m3dV& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The nearest crossing of a segment (from Bullet's triangle raycast).
class SEGMENT_CALLBACK : public btTriangleRaycastCallback {
public:
    SEGMENT_CALLBACK(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    // Bullet reports a crossing only when it is nearer than the last fraction returned here, so
    // returning hitFraction shrinks the search and the last report is the nearest crossing.
    btScalar reportHit(const btVector3&, btScalar hitFraction, int, int triangleIndex) override
    {
        face = triangleIndex;
        fraction = hitFraction;
        return hitFraction;
    }
    int32_t face = -1;
    btScalar fraction = 1;
};

// The first contact of a swept sphere: Bullet's convex cast of the sphere
// against each triangle the swept box meets.
class SWEEP_CALLBACK : public btTriangleCallback {
public:
    SWEEP_CALLBACK(const btConvexShape* shape, const btTransform& from, const btTransform& to)
        : shape(shape), from(from), to(to)
    {
    }
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        btTriangleShape tri(triangle[0], triangle[1], triangle[2]);
        // Bullet gives convex shapes a margin of their own; without the zero the sphere would meet
        // the triangle a little before its surface.
        tri.setMargin(0);
        btVoronoiSimplexSolver simplex;
        btGjkConvexCast cast(shape, &tri, &simplex);
        btConvexCast::CastResult result;
        result.m_fraction = fraction;
        const btTransform identity = btTransform::getIdentity();
        // Only a strictly earlier contact replaces the stored one: after 0.4, another 0.4 changes
        // nothing and 0.3 takes over.
        if (cast.calcTimeOfImpact(from, to, identity, identity, result) && result.m_fraction < fraction) {
            fraction = result.m_fraction;
            point = result.m_hitPoint;
            face = triangleIndex;
        }
    }
    const btConvexShape* shape;
    btTransform from, to;
    int32_t face = -1;
    btScalar fraction = 1;
    btVector3 point{0, 0, 0};
};

// The nearest surface point within a radius.
class CLOSEST_CALLBACK : public btTriangleCallback {
public:
    CLOSEST_CALLBACK(const m3dV& centre, float radius) : centre(centre), best(radius) {}
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        float corner[3][3];
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                corner[k][a] = float(triangle[k][a]);
        const float p[3] = {centre.x, centre.y, centre.z};
        float q[3];
        physClosestPointOnTriangle(p, corner[0], corner[1], corner[2], q);
        const m3dV at{q[0], q[1], q[2]};
        const float d = Distance(centre, at);
        // The box query also hands over triangles beyond the radius, so the distance decides. best
        // starts as the radius and only shrinks; a point exactly at the radius counts, and of two
        // equally near triangles the later one wins.
        if (d <= best) {
            best = d;
            point = at;
            face = triangleIndex;
        }
    }
    m3dV centre;
    float best;
    m3dV point{0, 0, 0};
    int32_t face = -1;
};

class COLLECT_CALLBACK : public btTriangleCallback {
public:
    explicit COLLECT_CALLBACK(physTRIANGLE_COLLECTOR& collector) : collector(collector) {}
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        const m3dV corners[3] = {FromKit(triangle[0]), FromKit(triangle[1]), FromKit(triangle[2])};
        collector.AddTriangle(triangleIndex, corners);
        ++count;
    }
    physTRIANGLE_COLLECTOR& collector;
    int32_t count = 0;
};

// The shape points at m_mesh and m_tree, and m_mesh points into the object's buffers or m_floats,
// so the bound buffers must live as long as queries run. Copying is barred: two bodies would
// delete the same tree and shape.
class physMESH_BODY : public physCOLLISION_BODY {
public:
    physMESH_BODY() = default;
    ~physMESH_BODY() override
    {
        // The shape does not own the tree it was given.
        delete m_shape;
        delete m_tree;
    }
    physMESH_BODY(const physMESH_BODY&) = delete;
    physMESH_BODY& operator=(const physMESH_BODY&) = delete;

    // The counts are set before BindVertexData, which compares the object with them, and the
    // binding comes before the tree, since MeshBox and build read the bound vertices. On false
    // neither tree nor shape has been made.
    bool Init(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize, bool& usedCache)
    {
        usedCache = false;
        m_faceCount = object.faceCount;
        m_vertexCount = object.vertexCount;
        if (m_faceCount < 1 || m_vertexCount < 1 || !BindVertexData(object) ||
            !physSummariseGeometry(&object, m_summary))
            return false;
        m_tree = new physMESH_TREE();
        if (payload && m_tree->Read(payload, payloadSize, m_faceCount, m_summary)) {
            usedCache = true;
        } else {
            btVector3 boxMin, boxMax;
            MeshBox(boxMin, boxMax);
            m_tree->build(&m_mesh, true, boxMin, boxMax);
        }
        m_shape = new btBvhTriangleMeshShape(&m_mesh, true, false);
        m_shape->setOptimizedBvh(m_tree);
        return true;
    }

    // Bullet gives a fraction of the segment, turned here into a point and a distance: from
    // (0,0,0) to (10,0,0), fraction 0.25 gives (2.5,0,0) at distance 2.5. Set receives the
    // instance and index the caller left in result.
    bool SegmentTest(const m3dV& from, const m3dV& to, cdtRESULT& result) override
    {
        SEGMENT_CALLBACK callback(ToKit(from), ToKit(to));
        m_shape->performRaycast(&callback, ToKit(from), ToKit(to));
        if (callback.face < 0)
            return false;
        const float t = float(callback.fraction);
        const m3dV point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
        result.Set(result.instance, result.index, Distance(from, point), point, callback.face, cdtHIT | cdtKIND_FACE);
        return true;
    }

    int32_t Collect(const m3dBOX& box, physTRIANGLE_COLLECTOR& collector) override
    {
        COLLECT_CALLBACK callback(collector);
        m_shape->processAllTriangles(&callback, ToKit(box.min), ToKit(box.max));
        return callback.count;
    }

    bool ClosestPoint(const m3dV& point, float radius, cdtRESULT& result) override
    {
        // Written as a negation so that a NaN radius is refused along with a negative one; zero
        // passes and finds only triangles that touch the point.
        if (!(radius >= 0.0f))
            return false;
        CLOSEST_CALLBACK callback(point, radius);
        const m3dV r{radius, radius, radius};
        m_shape->processAllTriangles(&callback, ToKit(point - r), ToKit(point + r));
        if (callback.face < 0)
            return false;
        result.Set(result.instance, result.index, callback.best, callback.point, callback.face, cdtHIT | cdtKIND_FACE);
        return true;
    }

    // The distance is how far the centre travels, the point is where the sphere touches. With
    // radius 1, going from z = 5 to z = -5 over a floor at z = 0, the fraction is about 0.4: the
    // centre stops near z = 1, distance 4, with the contact at z = 0.
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtSWEEP_RESULT& result) override
    {
        if (!(radius > 0.0f))
            return false;
        btSphereShape sphere(radius);
        btTransform start = btTransform::getIdentity(), end = btTransform::getIdentity();
        start.setOrigin(ToKit(from));
        end.setOrigin(ToKit(to));
        SWEEP_CALLBACK callback(&sphere, start, end);
        const btVector3 r(radius, radius, radius);
        // The shape walks the tree along the centre's path with the boxes widened by r on each
        // side, so triangles the sphere meets off that line reach the callback too.
        m_shape->performConvexcast(&callback, ToKit(from), ToKit(to), -r, r);
        if (callback.face < 0)
            return false;
        const float t = float(callback.fraction);
        const m3dV centre{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
        result.Set(result.instance, result.index, Distance(from, centre), FromKit(callback.point), callback.face,
                   cdtHIT | cdtKIND_FACE);
        result.centre = centre;
        return true;
    }

    // Points the kit's mesh at the object's buffers. The counts must equal those from Init,
    // because the tree's leaves name triangles by index; tree and summary are left as they are.
    // Every check comes before the first change to m_mesh, so a refusal leaves the previous
    // binding in force.
    bool BindVertexData(const m3dOBJECT& object) override
    {
        const void* positions = object.GetStream(m3dSTREAM_POSITIONS);
        const void* faces = object.GetStream(m3dSTREAM_FACES);
        if (!positions || !faces || object.faceCount != m_faceCount || object.vertexCount != m_vertexCount)
            return false;
        // Bound to these buffers already (every query rebinds): their faces
        // were checked then. Compact positions are decoded again only for
        // another buffer.
        const bool wide = (object.GetFormat() & m3dFMT_FACES32) != 0;
        const bool compact = (object.GetFormat() & m3dFMT_QUANT_POSITIONS) != 0;
        if (positions == m_boundPositions && faces == m_boundFaces && wide == m_boundWide && compact == m_boundCompact)
            return true;
        // The kit reads the faces as given: every index must name a vertex.
        for (int32_t f = 0; f < m_faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = object.GetFaceVertexIndex(f, c);
                if (v < 0 || v >= m_vertexCount)
                    return false;
            }
        btIndexedMesh part;
        part.m_numTriangles = m_faceCount;
        part.m_numVertices = m_vertexCount;
        part.m_vertexType = PHY_FLOAT;
        part.m_triangleIndexBase = static_cast<const unsigned char*>(faces);
        // Three indices to a face: 3 x 4 bytes or 3 x 2. Bullet reads PHY_SHORT indices as
        // unsigned, so 16-bit faces reach vertex 65535.
        part.m_triangleIndexStride = wide ? 12 : 6;
        part.m_indexType = wide ? PHY_INTEGER : PHY_SHORT;
        if (compact) {
            m_floats.Resize(m_vertexCount * 3);
            m3dV v;
            for (int32_t i = 0; i < m_vertexCount; ++i) {
                if (!object.GetVertex(i, v))
                    v = m3dV{0, 0, 0};
                m_floats[3 * i] = v.x;
                m_floats[3 * i + 1] = v.y;
                m_floats[3 * i + 2] = v.z;
            }
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_floats.Data());
        } else {
            m_floats.Destroy();
            part.m_vertexBase = static_cast<const unsigned char*>(positions);
        }
        part.m_vertexStride = 12;
        IndexedMeshArray& parts = m_mesh.getIndexedMeshArray();
        // The mesh keeps a single part: the first binding adds it and later ones overwrite it, so
        // the leaves' part number stays 0.
        if (parts.size() == 0)
            m_mesh.addIndexedMesh(part, part.m_indexType);
        else
            parts[0] = part;
        // Recorded only after success, so that the early return above matches nothing but a fully
        // checked binding.
        m_boundPositions = positions;
        m_boundFaces = faces;
        m_boundWide = wide;
        m_boundCompact = compact;
        return true;
    }

    void RemoveFromWorld() override {}

    void WriteAccelData(float info[4], dsVECTOR<uint8_t>& payload) const override
    {
        m_tree->Write(payload, info, m_summary);
    }

private:
    // The box around the bound vertices, widened a little so the tree's
    // quantisation keeps every triangle inside it.
    void MeshBox(btVector3& boxMin, btVector3& boxMax) const
    {
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-lo);
        const btIndexedMesh& part = m_mesh.getIndexedMeshArray()[0];
        for (int32_t i = 0; i < m_vertexCount; ++i) {
            float v[3];
            std::memcpy(v, part.m_vertexBase + size_t(i) * 12, sizeof v);
            const btVector3 p(v[0], v[1], v[2]);
            lo.setMin(p);
            hi.setMax(p);
        }
        const btVector3 margin(0.01f, 0.01f, 0.01f);
        boxMin = lo - margin;
        boxMax = hi + margin;
    }

    btTriangleIndexVertexArray m_mesh;
    physMESH_TREE* m_tree = nullptr;
    btBvhTriangleMeshShape* m_shape = nullptr;
    dsVECTOR<float> m_floats;   // positions decoded from the compact form
    int32_t m_faceCount = 0;
    int32_t m_vertexCount = 0;
    physGEOMETRY_SUMMARY m_summary;   // of the mesh the tree was made for
    // The buffers bound last.
    const void* m_boundPositions = nullptr;
    const void* m_boundFaces = nullptr;
    bool m_boundWide = false;
    bool m_boundCompact = false;
};

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}   // namespace

// Tries corner a, corner b, edge ab, corner c, edge ac, edge bc, then the face, and returns at the
// first that fits. Later tests reuse the earlier dot products and count on the earlier regions
// being ruled out, so the order matters. The examples below use a = (0,0,0), b = (4,0,0), c =
// (0,4,0).
void physClosestPointOnTriangle(const float p[3], const float a[3], const float b[3], const float c[3], float out[3])
{
    // By the Voronoi regions of the corners, the edges and the face.
    float ab[3], ac[3], ap[3];
    for (int i = 0; i < 3; ++i) {
        ab[i] = b[i] - a[i];
        ac[i] = c[i] - a[i];
        ap[i] = p[i] - a[i];
    }
    auto set = [out](const float* base, const float* d0, float s, const float* d1, float t) {
        for (int i = 0; i < 3; ++i)
            out[i] = base[i] + (d0 ? d0[i] * s : 0.0f) + (d1 ? d1[i] * t : 0.0f);
    };
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return set(a, nullptr, 0, nullptr, 0);
    float bp[3], cp[3];
    for (int i = 0; i < 3; ++i) {
        bp[i] = p[i] - b[i];
        cp[i] = p[i] - c[i];
    }
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return set(b, nullptr, 0, nullptr, 0);
    const float vc = d1 * d4 - d3 * d2;
    // vc is c's unscaled weight; at or below zero p lies on or beyond edge ab, and d1 / (d1 - d3)
    // is its place along it. For p = (1,-2,0), d1 = 4 and d3 = -12 give 0.25, the point (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return set(a, ab, d1 / (d1 - d3), nullptr, 0);
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return set(c, nullptr, 0, nullptr, 0);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return set(a, ac, d2 / (d2 - d6), nullptr, 0);
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        float bc[3];
        for (int i = 0; i < 3; ++i)
            bc[i] = c[i] - b[i];
        // For p = (3,3,0) both terms are 16, so the point is halfway from b to c, (2,2,0).
        return set(b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)), nullptr, 0);
    }
    const float sum = va + vb + vc;
    // A degenerate triangle (sum 0) is met at its first corner.
    if (!(std::fabs(sum) > 0.0f))
        return set(a, nullptr, 0, nullptr, 0);
    // For p = (1,1,5) the weights va, vb, vc are 128, 64, 64 with sum 256, so a quarter of each
    // edge gives (1,1,0), straight below p.
    const float denom = 1.0f / sum;
    set(a, ab, vb * denom, ac, vc * denom);
}

physCOLLISION_BODY* physCreateMeshBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                       bool& usedCache)
{
    // Comes before new, so that what the kit allocates for the body is taken from the engine heap
    // and goes back to it.
    physUseEngineHeap();
    physMESH_BODY* body = new physMESH_BODY;
    if (!body->Init(object, payload, payloadSize, usedCache)) {
        delete body;
        usedCache = false;
        return nullptr;
    }
    return body;
}
