// The queries of the physics layer's shapes (phys_shape.h): rays, the count
// of ray crossings, sphere tests, sphere casts and the gathering of the
// triangles near a point, on mesh shapes.
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_box_query.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_mesh_tree.h"
#include "engine/physkit/phys_shape.h"

namespace {

// A contact found at most this far beyond the sphere (relative to its
// radius) still touches it: the float rounding of the distance.
constexpr float kTouchSlack = 4.0f * FLT_EPSILON;

float Length(const m3dV& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

m3dV Lerp(const m3dV& a, const m3dV& b, float t) { return a + (b - a) * t; }

uint32_t QueryFlags(const cdtFILTER* filter) { return filter ? filter->queryFlags : 0u; }

bool AcceptsObject(cdtFILTER* filter, const m3dOBJECT* object)
{
    // The filters' tests take their objects as they are; they change nothing.
    return !filter || filter->AcceptObject(const_cast<m3dOBJECT*>(object));
}

m3dV Normal(const m3dV corners[3])
{
    const m3dV a = corners[1] - corners[0], b = corners[2] - corners[0];
    return m3dV{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot3(const m3dV& a, const m3dV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether a triangle met from behind counts: with the query's flag, on a
// two-sided object.
bool BothSides(uint32_t flags, const m3dOBJECT* object)
{
    return (flags & CDTQ_KEEP_BACK_FACES) != 0 || (object && (object->flags & physOBJ_TWO_SIDED) != 0);
}

// Whether a hit on a part is checked (object test, sides): always without a
// caller's object, with one only under CDTQ_RAY_BODIES.
bool Checked(const m3dOBJECT* own, uint32_t flags) { return !own || (flags & CDTQ_RAY_BODIES) != 0; }

// The most triangles a ray tests together (physSHAPE::WalkRayTriangles).
constexpr int32_t kRayBatch = 8;

// Whether the segment from-to crosses the triangle, by the kit's triangle
// ray test (its arithmetic in its order, so the same answers to the bit):
// the segment's ends on either side of the triangle's plane, the crossing
// inside the edges within a tolerance scaled to the triangle. Every part
// is worked out and the answers combined without a branch, so that the
// tests of a batch of triangles overlap. fraction is the crossing's (the
// kit's next test: below the nearest so far), normal the triangle's (not
// unit length).
bool CrossesTriangle(const btVector3& from, const btVector3& to, const btVector3 corners[3], btScalar& fraction,
                     btVector3& normal)
{
    normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    const btScalar plane = corners[0].dot(normal);
    btScalar a = normal.dot(from);
    a -= plane;
    btScalar b = normal.dot(to);
    b -= plane;
    const btScalar t = a / (a - b);
    btScalar tolerance = normal.length2();
    tolerance *= btScalar(-0.0001);
    btVector3 point;
    point.setInterpolate3(from, to, t);
    const btVector3 p0 = corners[0] - point, p1 = corners[1] - point, p2 = corners[2] - point;
    const unsigned inside = unsigned(btScalar(p0.cross(p1).dot(normal)) >= tolerance) &
                            unsigned(btScalar(p1.cross(p2).dot(normal)) >= tolerance) &
                            unsigned(btScalar(p2.cross(p0).dot(normal)) >= tolerance);
    fraction = t;
    // Ends on one side (or a product that is not a number) never cross.
    return (unsigned(a * b < btScalar(0)) & inside) != 0;
}

// The triangles within a sphere: the nearest accepted one (test mode) or
// every one into a table (gathering).
class SPHERE_VISITOR : public physSHAPE_TRIANGLE_VISITOR {
public:
    SPHERE_VISITOR(const physSHAPE& shape, const m3dOBJECT* own, cdtFILTER* filter, const m3dV& centre, float radius)
        : shape(shape), own(own), filter(filter), flags(QueryFlags(filter)), centre(centre), radius(radius),
          best(radius + kTouchSlack * std::max(1.0f, radius))
    {
    }
    // The nearest point of the triangle when it lies within the sphere.
    bool Touches(const m3dV corners[3], m3dV& point, float& distance) const
    {
        const float p[3] = {centre.x, centre.y, centre.z};
        const float a[3] = {corners[0].x, corners[0].y, corners[0].z};
        const float b[3] = {corners[1].x, corners[1].y, corners[1].z};
        const float c[3] = {corners[2].x, corners[2].y, corners[2].z};
        float q[3];
        physClosestPointOnTriangle(p, a, b, c, q);
        point = m3dV{q[0], q[1], q[2]};
        distance = Length(point - centre);
        return distance <= radius + kTouchSlack * std::max(1.0f, radius);
    }
    // Whether a triangle of the part faces the centre, or may face away.
    bool Faces(const m3dOBJECT* object, const m3dV corners[3]) const
    {
        return BothSides(flags, object) || !(Dot3(corners[0] - centre, Normal(corners)) > 1e-6f);
    }
    bool Visit(int32_t partIndex, int32_t triangle, const m3dV corners[3]) override
    {
        const physSHAPE_PART part = shape.GetPart(partIndex);
        const m3dOBJECT* object = own ? own : part.object;
        m3dV point;
        float distance = 0.0f;
        if (!Touches(corners, point, distance) || distance > best)
            return true;
        if (Checked(own, flags) && (!AcceptsObject(filter, object) || !Faces(object, corners)))
            return true;
        best = distance;
        nearest = point;
        face = triangle;
        id = part.id;
        return true;
    }
    const physSHAPE& shape;
    const m3dOBJECT* own;
    cdtFILTER* filter;
    uint32_t flags;
    m3dV centre;
    float radius;
    float best;
    m3dV nearest{0, 0, 0};
    int32_t face = -1;
    uint16_t id = 0;
};

class GATHER_VISITOR : public SPHERE_VISITOR {
public:
    GATHER_VISITOR(const physSHAPE& shape, const m3dOBJECT* own, cdtFILTER* filter, const m3dV& centre, float radius,
                   physMESH_HIT_TABLE& table)
        : SPHERE_VISITOR(shape, own, filter, centre, radius), table(table), collector(filter, table),
          limit(filter ? filter->queryLimit : 500)
    {
    }
    bool Visit(int32_t partIndex, int32_t triangle, const m3dV corners[3]) override
    {
        m3dV point;
        float distance = 0.0f;
        if (!Touches(corners, point, distance))
            return true;
        // Past the contact limit the table is emptied and the walk hands
        // over nothing more.
        if (++contacts > limit) {
            table.objectCount = 0;
            return false;
        }
        const physSHAPE_PART part = shape.GetPart(partIndex);
        if (own) {
            if (part.object == own)
                table.AddFlat(uint32_t(triangle));
        } else {
            collector.ReportHit(part.object, part.id, uint32_t(triangle));
        }
        return true;
    }
    physMESH_HIT_TABLE& table;
    physMESH_HIT_COLLECTOR collector;
    int32_t limit;
    int32_t contacts = 0;
};

// The first contact of a sphere swept against the triangles its path's box
// meets.
class SWEEP_CALLBACK : public btTriangleCallback {
public:
    SWEEP_CALLBACK(const physSHAPE& shape, const m3dOBJECT* own, cdtFILTER* filter, const btConvexShape* sphere,
                   const m3dV& from, const m3dV& to)
        : shape(shape), own(own), filter(filter), flags(QueryFlags(filter)), sphere(sphere), from(from), to(to)
    {
        start.setIdentity();
        end.setIdentity();
        start.setOrigin(physToKit(from));
        end.setOrigin(physToKit(to));
    }
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        btTriangleShape tri(triangle[0], triangle[1], triangle[2]);
        tri.setMargin(0);
        btVoronoiSimplexSolver simplex;
        btGjkConvexCast cast(sphere, &tri, &simplex);
        btConvexCast::CastResult result;
        result.m_fraction = fraction;
        const btTransform identity = btTransform::getIdentity();
        if (!cast.calcTimeOfImpact(start, end, identity, identity, result) || !(result.m_fraction < fraction))
            return;
        const physSHAPE_PART part = shape.GetPart(partId);
        const m3dOBJECT* object = own ? own : part.object;
        if (Checked(own, flags)) {
            const m3dV corners[3] = {physFromKit(triangle[0]), physFromKit(triangle[1]), physFromKit(triangle[2])};
            const m3dV centre = Lerp(from, to, float(result.m_fraction));
            if (!AcceptsObject(filter, object) ||
                (!BothSides(flags, object) && Dot3(corners[0] - centre, Normal(corners)) > 1e-6f))
                return;
        }
        fraction = result.m_fraction;
        point = physFromKit(result.m_hitPoint);
        face = triangleIndex;
        id = part.id;
    }
    const physSHAPE& shape;
    const m3dOBJECT* own;
    cdtFILTER* filter;
    uint32_t flags;
    const btConvexShape* sphere;
    m3dV from, to;
    btTransform start, end;
    btScalar fraction = 1;
    m3dV point{0, 0, 0};
    int32_t face = -1;
    uint16_t id = 0;
};

// A contact farther from the start than the sphere and its path reach (with
// 1 mm, or 0.1 % of the distance, to spare) is not one.
bool WithinReach(float distance, float radius, float path)
{
    return distance <= radius + path + std::max(0.001f, distance * 0.001f);
}

}   // namespace

template <typename VISIT>
void physSHAPE::WalkRayTriangles(const btVector3& from, const btVector3& to, VISIT&& visit) const
{
    // The corners as the kit's mesh interface hands them over: float
    // positions through 16- or 32-bit faces, times the mesh's scaling.
    const IndexedMeshArray& meshes = m_mesh->getIndexedMeshArray();
    const btVector3 scaling = m_mesh->getScaling();
    int32_t parts[kRayBatch], triangles[kRayBatch];
    btVector3 corners[kRayBatch][3];
    int32_t count = 0;
    bool going = true;
    m_tree->WalkRay(from, to, [&](int part, int triangle) {
        if (part < 0 || part >= meshes.size())
            return true;
        const btIndexedMesh& mesh = meshes[part];
        const unsigned char* face = mesh.m_triangleIndexBase + size_t(triangle) * size_t(mesh.m_triangleIndexStride);
        for (int c = 0; c < 3; ++c) {
            uint32_t index;
            if (mesh.m_indexType == PHY_INTEGER) {
                std::memcpy(&index, face + 4 * c, sizeof index);
            } else {
                uint16_t narrow;
                std::memcpy(&narrow, face + 2 * c, sizeof narrow);
                index = narrow;
            }
            // Each coordinate loaded on its own, straight into a register.
            const unsigned char* at = mesh.m_vertexBase + size_t(index) * size_t(mesh.m_vertexStride);
            float x, y, z;
            std::memcpy(&x, at, sizeof x);
            std::memcpy(&y, at + 4, sizeof y);
            std::memcpy(&z, at + 8, sizeof z);
            corners[count][c] = btVector3(x * scaling.x(), y * scaling.y(), z * scaling.z());
        }
        parts[count] = part;
        triangles[count] = triangle;
        if (++count < kRayBatch)
            return true;
        count = 0;
        going = visit(kRayBatch, parts, triangles, corners);
        return going;
    });
    if (going && count > 0)
        visit(count, parts, triangles, corners);
}

int32_t physSHAPE::RayCast(const m3dOBJECT* own, const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* out)
{
    if (GetKind() != physSHAPE_MESH_TREE || !m_meshShape || !physIsFinite(from) || !physIsFinite(to))
        return 0;
    const btVector3 start = physToKit(from), end = physToKit(to), along = physToKit(to - from);
    const uint32_t flags = QueryFlags(filter);
    const bool checked = Checked(own, flags);
    btScalar nearest = 1;
    int32_t face = -1;
    uint16_t id = 0;
    WalkRayTriangles(start, end,
                     [&](int32_t count, const int32_t* parts, const int32_t* triangles, const btVector3(*corners)[3]) {
                         btScalar t[kRayBatch];
                         btVector3 normal[kRayBatch];
                         bool crosses[kRayBatch];
                         for (int32_t i = 0; i < count; ++i)
                             crosses[i] = CrossesTriangle(start, end, corners[i], t[i], normal[i]);
                         // In the walk's order, each crossing nearer than the
                         // nearest kept is asked about.
                         for (int32_t i = 0; i < count; ++i) {
                             if (!crosses[i] || !(t[i] < nearest))
                                 continue;
                             const physSHAPE_PART part = GetPart(parts[i]);
                             const m3dOBJECT* object = own ? own : part.object;
                             // The ray enters through the side the normal points to.
                             if (checked && (!AcceptsObject(filter, object) ||
                                             (!BothSides(flags, object) && !(normal[i].dot(along) < btScalar(-1e-6)))))
                                 continue;
                             nearest = t[i];
                             face = triangles[i];
                             id = part.id;
                             if (flags & CDTQ_FIRST_HIT)
                                 return false;
                         }
                         return true;
                     });
    if (face < 0)
        return 0;
    if (out) {
        const float fraction = float(nearest);
        const m3dV point = Lerp(from, to, fraction);
        out->Set(out->instance, own ? out->index : id, fraction * Length(to - from), point, face,
                 cdtHIT | cdtKIND_FACE);
    }
    return 1;
}

int32_t physSHAPE::CountRayHits(const m3dV& from, const m3dV& to)
{
    if (GetKind() != physSHAPE_MESH_TREE || !m_meshShape || !physIsFinite(from) || !physIsFinite(to))
        return 0;
    // Every crossing, either side, unfiltered, before the segment's end.
    const btVector3 start = physToKit(from), end = physToKit(to);
    int32_t hits = 0;
    WalkRayTriangles(start, end, [&](int32_t count, const int32_t*, const int32_t*, const btVector3(*corners)[3]) {
        for (int32_t i = 0; i < count; ++i) {
            btScalar t;
            btVector3 normal;
            if (CrossesTriangle(start, end, corners[i], t, normal) && t < btScalar(1))
                ++hits;
        }
        return true;
    });
    return hits;
}

int32_t physSHAPE::SphereTest(const m3dOBJECT* own, const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& out)
{
    if (GetKind() != physSHAPE_MESH_TREE || !(radius >= 0.0f) || !std::isfinite(radius) || !physIsFinite(centre))
        return 0;
    SPHERE_VISITOR visitor(*this, own, filter, centre, radius);
    const m3dV r{radius, radius, radius};
    VisitTriangles(centre - r, centre + r, visitor);
    if (visitor.face < 0 || !physIsFinite(visitor.nearest) || !WithinReach(visitor.best, radius, 0.0f))
        return 0;
    out.Set(out.instance, own ? out.index : visitor.id, visitor.best, visitor.nearest, visitor.face,
            cdtHIT | cdtKIND_FACE);
    return 1;
}

int32_t physSHAPE::SphereCast(const m3dOBJECT* own, const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                              cdtSWEEP_RESULT& out)
{
    if (GetKind() != physSHAPE_MESH_TREE || !m_meshShape || !(radius > 0.0f) || !std::isfinite(radius) ||
        !physIsFinite(from) || !physIsFinite(to))
        return 0;
    physUseEngineHeap();
    btSphereShape sphere(radius);
    SWEEP_CALLBACK callback(*this, own, filter, &sphere, from, to);
    const btVector3 r(radius, radius, radius);
    m_meshShape->performConvexcast(&callback, physToKit(from), physToKit(to), -r, r);
    if (callback.face < 0 || !physIsFinite(callback.point))
        return 0;
    const float path = Length(to - from);
    if (!WithinReach(Length(callback.point - from), radius, path))
        return 0;
    const float t = float(callback.fraction);
    const m3dV centre = Lerp(from, to, t);
    out.Set(out.instance, own ? out.index : callback.id, t * path, callback.point, callback.face,
            cdtHIT | cdtKIND_FACE);
    out.centre = centre;
    return 1;
}

void physSHAPE::GatherNear(const m3dV& centre, float radius, const m3dOBJECT* own, physMESH_HIT_TABLE& table,
                           cdtFILTER* filter)
{
    if (GetKind() != physSHAPE_MESH_TREE || !(radius >= 0.0f) || !std::isfinite(radius) || !physIsFinite(centre))
        return;
    GATHER_VISITOR visitor(*this, own, filter, centre, radius, table);
    const m3dV r{radius, radius, radius};
    VisitTriangles(centre - r, centre + r, visitor);
}

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}   // namespace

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
        return set(b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)), nullptr, 0);
    }
    const float sum = va + vb + vc;
    // A degenerate triangle (sum 0) is met at its first corner.
    if (!(std::fabs(sum) > 0.0f))
        return set(a, nullptr, 0, nullptr, 0);
    const float denom = 1.0f / sum;
    set(a, ab, vb * denom, ac, vc * denom);
}
