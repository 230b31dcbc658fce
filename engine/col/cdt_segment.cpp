#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"

namespace {

// Segments shorter than this hit nothing.
constexpr float kMinSegmentLength = 0.001f;

}   // namespace

TVX_STAND_IN("cdtWORLD::CastSegment", "the segment query meets the scene's instances' boxes, not the collision data");
int32_t cdtWORLD::CastSegment(const m3dV& start, const m3dV& end, cdtFILTER* filter, cdtRESULT* result,
                              int32_t /*reserved0*/, int32_t /*reserved1*/)
{
    if (result)
        result->Clear();
    m3dV dir = {end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = dir.Length();
    const objSCENE* scene = objGetScene();
    if (!(length >= kMinSegmentLength) || !scene || !dir.Normalize())
        return 0;
    if (filter && (filter->queryFlags & cdtQUERY_NO_INSTANCES))
        return 0;

    objINSTANCE* nearest = nullptr;
    float nearestDist = length;
    m3dV nearestPoint = start;
    int nearestFace = 0;
    for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance)) {
        if (instance->GetFlags() & (objINST_HIDDEN | objINST_DISABLED))
            continue;
        m3dV point;
        float dist = 0.0f;
        int face = 0;
        if (!instance->GetBox().IntersectRay(start, dir, length, &point, &dist, &face))
            continue;
        if (nearest && dist >= nearestDist)
            continue;
        if (filter && !filter->AcceptInstance(instance))
            continue;
        nearest = instance;
        nearestDist = dist;
        nearestPoint = point;
        nearestFace = face;
    }
    if (!nearest)
        return 0;
    if (result)
        result->Set(nearest, 0, nearestDist, nearestPoint, nearestFace, cdtHIT | cdtKIND_BOX_FACE);
    return 1;
}
