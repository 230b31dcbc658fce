/*
 * Forwards the object library's body requests to the body-set functions through one shared object
 * that holds no state.
 */
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_bodies.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_mirror.h"
#include "engine/phys/phys_body_set.h"

namespace {

// The body sets of phys_body_set.h behind the object library's interface.
class INSTANCE_BODIES final : public physINSTANCE_BODIES {
public:
    bool HasBody(const objINSTANCE* instance) override { return physHasBody(instance); }
    bool Teleport(objINSTANCE* instance, const m3dMATR& matrix) override { return physTeleport(instance, matrix); }
    void DetachBodies(objINSTANCE* instance) override { physAttachBodySet(instance, nullptr); }
    bool RemoveMovableBodies(objINSTANCE* instance, uint32_t keepNodeFlags, float minInverseMass, bool& kept) override
    {
        kept = false;
        physBODY_SET* bodies = physGetBodySet(instance);
        if (!bodies)
            return false;
        // The index moves on only past a kept body: after a removal the next body is expected at
        // the same index.
        for (int32_t b = 0; b < bodies->Count();) {
            const physBODY* body = bodies->At(b);
            const m3dOBJECT* node = body->GetLink().GetNode(0);
            const physBODY_MIRROR* mirror = body->GetMirror();
            // A lower inverse mass means a heavier body, so with minInverseMass 0.01 bodies
            // heavier than 100 stay, as do those without a mirror.
            if ((body->GetFlags() & (physBODY_FIXED | physBODY_KEYFRAMED)) || (node && (node->flags & keepNodeFlags)) ||
                !mirror || mirror->GetInverseMass() < minInverseMass) {
                kept = true;
                ++b;
                continue;
            }
            bodies->Remove(b);
        }
        // True means that a set was there, even if nothing was removed from it.
        return true;
    }
};

}   // namespace

physINSTANCE_BODIES& physGetInstanceBodies()
{
    static INSTANCE_BODIES bodies;
    return bodies;
}
