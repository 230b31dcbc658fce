/*
 * Casts a segment against bounding boxes and keeps the nearest hit. The segment becomes a unit
 * direction and a length; one lambda then tests each candidate box, the accepted instances first
 * and the static objects after them, and updates the nearest-hit locals it captures by reference.
 * The caller's record is cleared at the start and filled only at the end, so a miss leaves it
 * cleared.
 */
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"

namespace {

// Segments shorter than this hit nothing.
constexpr float kMinSegmentLength = 0.001f;

}   // namespace

TVX_STAND_IN("cdtWORLD::CastSegment",
             "the segment query meets the boxes of the scene's instances and static objects, not the collision data");
int32_t cdtWORLD::CastSegment(const m3dV& start, const m3dV& end, cdtFILTER* filter, cdtRESULT* result,
                              int32_t /*reserved0*/, int32_t /*reserved1*/)
{
    if (result)
        result->Clear();
    m3dV dir = {end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = dir.Length();
    const objSCENE* scene = objGetScene();
    // The length is taken before Normalize rescales dir. The negated comparison also turns away a
    // NaN length, which a plain "less than" test would let through.
    if (!(length >= kMinSegmentLength) || !scene || !dir.Normalize())
        return 0;

    bool found = false;
    objINSTANCE* nearest = nullptr;
    int32_t nearestIndex = 0;
    float nearestDist = length;
    m3dV nearestPoint = start;
    int nearestFace = 0;
    // The nearer hit of a box on the segment, if any.
    auto meet = [&](const m3dBOX& box, objINSTANCE* instance, int32_t index) {
        m3dV point;
        float dist = 0.0f;
        int face = 0;
        // A tie keeps the earlier box: with hits at 6, 4 and 4 the second wins and the third is
        // refused, so an instance beats a static object at equal distance.
        if (!box.IntersectRay(start, dir, length, &point, &dist, &face) || (found && dist >= nearestDist))
            return;
        found = true;
        nearest = instance;
        nearestIndex = index;
        nearestDist = dist;
        nearestPoint = point;
        nearestFace = face;
    };
    if (!filter || !filter->SkipsInstances()) {
        for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance)) {
            if (instance->GetFlags() & (objINST_HIDDEN | objINST_DISABLED))
                continue;
            if (filter && !filter->AcceptInstance(instance))
                continue;
            meet(instance->GetBox(), instance, 0);
        }
    }
    // The level's own objects stand in for the physics-side world.
    if (!filter || !filter->SkipsPhysicsWorld()) {
        for (int32_t i = 0; i < scene->staticObjects.Count(); ++i) {
            m3dBOX box;
            scene->staticObjects[i]->GetLocalBox(box);
            meet(box, nullptr, i);
        }
    }
    if (!found)
        return 0;
    if (result)
        result->Set(nearest, nearestIndex, nearestDist, nearestPoint, nearestFace, cdtHIT | cdtKIND_BOX_FACE);
    return 1;
}
