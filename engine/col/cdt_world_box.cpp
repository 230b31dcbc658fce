/*
 * Collects the scene's instances whose boxes touch a given box or sphere. Each public query only
 * builds a small overlap test and hands it to one shared walk, which applies the visibility flags,
 * the filter and the capacity limit, so a change to those rules reaches every query here.
 */
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("cdtWORLD::CollectInBox", "the box query walks the scene's instances, not the collision data");
int32_t cdtWORLD::CollectInBox(const m3dBOX& box, objINSTANCE** out, int32_t capacity)
{
    return CollectInBox(box, nullptr, out, capacity);
}

namespace {

// The scene's visible, enabled instances that pass `meets` and the filter,
// in the scene's order, at most `capacity`.
template <class MEETS>
int32_t CollectWhere(const MEETS& meets, cdtFILTER* filter, objINSTANCE** out, int32_t capacity)
{
    const objSCENE* scene = objGetScene();
    // Zero means nothing was written, so a null out or a capacity of 0 or less is an ordinary
    // empty answer.
    if (!scene || !out || capacity <= 0)
        return 0;
    int32_t found = 0;
    for (objINSTANCE* instance = scene->NextInstance(nullptr); instance && found < capacity;
         instance = scene->NextInstance(instance)) {
        if (instance->GetFlags() & (objINST_HIDDEN | objINST_DISABLED))
            continue;
        // The overlap test runs first, so the filter is asked only about instances that already
        // touch the volume.
        if (meets(instance->GetBox()) && (!filter || filter->AcceptInstance(instance)))
            out[found++] = instance;
    }
    return found;
}

}   // namespace

TVX_STAND_IN("cdtWORLD::CollectInBox (filtered)", "the filtered box query walks the scene's instances");
int32_t cdtWORLD::CollectInBox(const m3dBOX& box, cdtFILTER* filter, objINSTANCE** out, int32_t capacity)
{
    return CollectWhere([&box](const m3dBOX& b) { return b.Intersects(box); }, filter, out, capacity);
}

TVX_STAND_IN("cdtWORLD::CollectInSphere", "the sphere query walks the scene's instances, not the collision data");
int32_t cdtWORLD::CollectInSphere(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out,
                                  int32_t capacity)
{
    const auto meets = [&centre, radius](const m3dBOX& b) {
        float d2 = 0.0f;
        const float c[3] = {centre.x, centre.y, centre.z};
        const float lo[3] = {b.min.x, b.min.y, b.min.z};
        const float hi[3] = {b.max.x, b.max.y, b.max.z};
        for (int k = 0; k < 3; ++k) {
            // The gap to the box on one axis, 0 between its faces. For centre (5, 1, 7) and a box
            // from 0 to 3 on each axis the gaps are 2, 0 and 4, so d2 is 20: radius 5 (25)
            // touches, radius 4 (16) does not.
            const float d = c[k] < lo[k] ? lo[k] - c[k] : (c[k] > hi[k] ? c[k] - hi[k] : 0.0f);
            d2 += d * d;
        }
        return d2 <= radius * radius;
    };
    return CollectWhere(meets, filter, out, capacity);
}
