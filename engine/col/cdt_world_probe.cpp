// The collision world's point probes (DropToFloor, TouchSphere, CastRayDir)
// as plain walks over the triangles of the current scene: its visible,
// enabled instances that the filter accepts, node by node, then its static
// objects. They answer what the scene's meshes hold; the collision data
// (collision meshes, primitives, groups and the filter's group and type
// tests) comes with the collision subsystem, which replaces these walks.
// Nothing the program links calls them yet (only the AI library does), so
// they carry no stand-in mark: mark them when the program first links them.
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_ray.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kMaxDrop = 10000.0f;
constexpr float kMinRayLength = 1e-6f;

// One triangle met by a walk, in world space.
struct PROBE_TRIANGLE {
    objINSTANCE* instance;   // null for a static object
    int32_t index;           // node index in the instance, or static object index
    int32_t face;
    m3dV corner[3];
};

// Calls visit(triangle) for each triangle of one node until it answers false;
// false when it stopped.
template <class VISIT>
bool VisitNode(m3dOBJECT* node, objINSTANCE* instance, int32_t index, VISIT& visit)
{
    if (!node || node->faceCount <= 0)
        return true;
    PROBE_TRIANGLE t{instance, index, 0, {}};
    m3dV normal;
    for (int32_t f = 0; f < node->faceCount; ++f) {
        if (!node->GetFaceVerts(f, t.corner, normal, true))
            continue;
        t.face = f;
        if (!visit(t))
            return false;
    }
    return true;
}

// Every triangle the filter lets the probe see, instances first.
template <class VISIT>
void VisitScene(cdtFILTER* filter, VISIT visit)
{
    const objSCENE* scene = objGetScene();
    if (!scene)
        return;
    const uint32_t query = filter ? filter->queryFlags : 0;
    if (!(query & CDTQ_NO_INSTANCES)) {
        for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance)) {
            if (instance->GetFlags() & (objINST_HIDDEN | objINST_DISABLED))
                continue;
            if (filter && !filter->AcceptInstance(instance))
                continue;
            bool go = true;
            m3dOBJECT::Walk(instance->GetRootObject(), [&](m3dOBJECT* node) {
                if (filter && !filter->AcceptObject(node))
                    return true;
                go = VisitNode(node, instance, node->nodeIndex, visit);
                return go;
            });
            if (!go)
                return;
        }
    }
    if (query & CDTQ_NO_PHYSICS_WORLD)
        return;
    for (int32_t i = 0; i < scene->staticObjects.Count(); ++i)
        if (!VisitNode(scene->staticObjects[i], nullptr, i, visit))
            return;
}

// The nearest triangle along the ray within length.
bool NearestAlong(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT* result)
{
    bool found = false;
    float best = length;
    PROBE_TRIANGLE hit{};
    VisitScene(filter, [&](const PROBE_TRIANGLE& t) {
        float along = 0.0f;
        if (m3dRayTriangle(origin, direction, t.corner[0], t.corner[1], t.corner[2], &along, nullptr) &&
            along >= 0.0f && along <= best) {
            best = along;
            hit = t;
            found = true;
        }
        return true;
    });
    if (result) {
        result->Clear();
        if (found)
            result->Set(hit.instance, hit.index, best, origin + direction * best, hit.face, cdtHIT | cdtKIND_FACE);
    }
    return found;
}

}   // namespace

bool cdtWORLD::CastRayDir(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT* result)
{
    if (!(length >= kMinRayLength)) {
        if (result)
            result->Clear();
        return false;
    }
    return NearestAlong(origin, direction, length, filter, result);
}

bool cdtWORLD::DropToFloor(const m3dV& point, float maxDistance, m3dV& out, float startHeight, float addedHeight,
                           cdtFILTER* filter, cdtRESULT* result)
{
    out = point;
    const float length = maxDistance < kMaxDrop ? maxDistance : kMaxDrop;
    const m3dV start = {point.x, point.y + startHeight, point.z};
    cdtRESULT local;
    cdtRESULT* hit = result ? result : &local;
    if (!CastRayDir(start, m3dV{0.0f, -1.0f, 0.0f}, length, filter, hit))
        return false;
    out.y = hit->point.y + addedHeight;
    return true;
}

bool cdtWORLD::TouchSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    if (result)
        result->Clear();
    if (!(radius >= 0.0f))
        return false;
    bool found = false;
    VisitScene(filter, [&](const PROBE_TRIANGLE& t) {
        float distSq = 0.0f;
        m3dV closest;
        if (!m3dPointTriangleDistSq(centre, t.corner[0], t.corner[1], t.corner[2], false, radius * radius, &distSq,
                                    &closest))
            return true;
        found = true;
        if (result)
            result->Set(t.instance, t.index, std::sqrt(distSq), closest, t.face, cdtHIT | cdtKIND_FACE);
        return false;
    });
    return found;
}
