/*
 * Finds the triangles of a mesh shape that an oriented box touches and files them by object in
 * arrays the caller owns. physCollectBoxMeshHits gives the box world bounds and has the mesh hand
 * its triangles there to BOX_VISITOR, which tests each against the box itself. Touching ones pass
 * through physMESH_HIT_COLLECTOR, where the filter may refuse them, into the table. Nothing here
 * clears the table: new hits join those already counted, so a fresh query needs its counts set to
 * zero first.
 */
#include "engine/physkit/phys_box_query.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_shape.h"

int32_t physMESH_HIT_TABLE::PerObjectCapacity() const
{
    // The division drops the remainder: capacity 100 for 8 objects gives blocks of 12 and leaves
    // the last 4 entries unused. A capacity below maxObjects gives 0, and AddGrouped then refuses
    // everything.
    return maxObjects > 0 && capacity > 0 ? capacity / maxObjects : 0;
}

bool physMESH_HIT_TABLE::AddGrouped(uint16_t id, uint32_t triangle)
{
    const int32_t per = PerObjectCapacity();
    if (per < 1 || !objectIds || !triangleCounts || !triangles || objectCount < 0 || objectCount > maxObjects)
        return false;
    int32_t slot = 0;
    while (slot < objectCount && objectIds[slot] != id)
        ++slot;
    if (slot == objectCount) {
        if (objectCount >= maxObjects)
            return false;
        // The count is zeroed as the slot opens, so the caller's arrays may hold old values past
        // objectCount.
        objectIds[slot] = id;
        triangleCounts[slot] = 0;
        ++objectCount;
    }
    if (triangleCounts[slot] >= per)
        return false;
    // With blocks of 12, the sixth triangle of slot 2 goes to entry 2 * 12 + 5 = 29.
    triangles[size_t(slot) * size_t(per) + triangleCounts[slot]] = triangle;
    ++triangleCounts[slot];
    return true;
}

// Fills the same array from the front that AddGrouped divides into blocks, so a table holds either
// flat or grouped hits, not both.
bool physMESH_HIT_TABLE::AddFlat(uint32_t triangle)
{
    if (!triangles || flatCount < 0 || flatCount >= capacity)
        return false;
    triangles[flatCount++] = triangle;
    return true;
}

// 0 is also a valid triangle index, so callers bound i by triangleCounts instead of testing the
// result.
uint32_t physMESH_HIT_TABLE::GetTriangle(int32_t o, int32_t i) const
{
    const int32_t per = PerObjectCapacity();
    if (o < 0 || o >= objectCount || o >= maxObjects || i < 0 || i >= per || !triangleCounts ||
        i >= triangleCounts[o] || !triangles)
        return 0;
    return triangles[size_t(o) * size_t(per) + size_t(i)];
}

void physMESH_HIT_COLLECTOR::ReportHit(const m3dOBJECT* object, uint16_t id, uint32_t triangle)
{
    // The filters' tests take their objects as they are; they change nothing.
    if (m_filter && !m_filter->AcceptObject(const_cast<m3dOBJECT*>(object)))
        return;
    m_table.AddGrouped(id, triangle);
}

namespace {

// Each triangle within the box's bounds that the box touches.
class BOX_VISITOR : public physSHAPE_TRIANGLE_VISITOR {
public:
    BOX_VISITOR(const physSHAPE& mesh, const btBoxShape& box, const btTransform& frame,
                physMESH_HIT_COLLECTOR& collector)
        : mesh(mesh), box(box), frame(frame), collector(collector)
    {
    }
    bool Visit(int32_t partIndex, int32_t triangle, const m3dV corners[3]) override
    {
        btTriangleShape tri(physToKit(corners[0]), physToKit(corners[1]), physToKit(corners[2]));
        // Bullet's default margin would thicken the triangle and report near misses as touching.
        tri.setMargin(0);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depth;
        btGjkPairDetector detector(&box, &tri, &simplex, &depth);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = frame;
        input.m_transformB = btTransform::getIdentity();
        btPointCollector closest;
        detector.getClosestPoints(input, closest, nullptr);
        // Overlap gives a negative distance, so -0.02 is a hit and 0.001 a miss; the small
        // tolerance absorbs rounding at bare contact.
        if (closest.m_hasResult && closest.m_distance <= btScalar(1e-6)) {
            const physSHAPE_PART part = mesh.GetPart(partIndex);
            collector.ReportHit(part.object, part.id, uint32_t(triangle));
        }
        return true;
    }
    const physSHAPE& mesh;
    const btBoxShape& box;
    btTransform frame;
    physMESH_HIT_COLLECTOR& collector;
};

}   // namespace

void physCollectBoxMeshHits(const physSHAPE& mesh, const m3dOBOX& box, physMESH_HIT_TABLE& table, cdtFILTER* filter)
{
    if (mesh.GetKind() != physSHAPE_MESH_TREE)
        return;
    // Written as a negated comparison so that NaN is refused too; a size of 0 passes as a flat
    // box.
    for (int a = 0; a < 3; ++a)
        if (!(box.size[a] >= 0.0f) || !std::isfinite(box.size[a]))
            return;
    physUseEngineHeap();
    btVector3 half;
    const btTransform frame = physToKit(box, half);
    // The box's margin lies inside its half sizes: none, so it keeps its
    // corners.
    btBoxShape shape(half);
    shape.setMargin(0);
    btVector3 lo, hi;
    shape.getAabb(frame, lo, hi);
    physMESH_HIT_COLLECTOR collector(filter, table);
    BOX_VISITOR visitor(mesh, shape, frame, collector);
    mesh.VisitTriangles(m3dV{float(lo.x()), float(lo.y()), float(lo.z())},
                        m3dV{float(hi.x()), float(hi.y()), float(hi.z())}, visitor);
}
