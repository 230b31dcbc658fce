/*
 * Tests whether a sphere placed relative to the user is free of colliding objects. Evaluate takes
 * the user record from the context, lets GetCentre work out the point from the user's direction
 * and its entity's matrix, and queries the collision world there. A failure to find the centre
 * counts as not free.
 */
#include "engine/smart/use_cond_clear_sphere.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// What blocks the space: every group, the colliding object types of the
// level and of the entities, hidden objects left out.
constexpr uint64_t kClearSphereTypeMask = (uint64_t(0xC0) << 32) | 0x4000FBFu;

}   // namespace

void useCOND_CLEAR_SPHERE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    offsetForwActive = section.GetFloatDef("offsetForwActive", offsetForwActive);
    offsetUpActive = section.GetFloatDef("offsetUpActive", offsetUpActive);
    radiusActive = section.GetFloatDef("radiusActive", radiusActive);
}

bool useCOND_CLEAR_SPHERE::GetCentre(const useUSER& user, m3dV& centre) const
{
    const auto* owner = dynamic_cast<const entENTITY*>(user.owner);
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance)
        return false;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    m3dV forward = user.direction;
    // Normalize fails on a direction too short to use; the matrix's forward row then stands in and
    // is normalised too, since the row may carry scale.
    if (!forward.Normalize()) {
        forward = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        forward.Normalize();
    }
    // For a direction 60 degrees upward the flat part left is 0.5 long, so an offsetForwActive of
    // 2 reaches 1 unit forward.
    forward.y = 0.0f;
    m3dV up{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    up.Normalize();
    const m3dV position{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    centre = position + forward * offsetForwActive + up * offsetUpActive;
    return true;
}

bool useCOND_CLEAR_SPHERE::Evaluate(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    m3dV centre;
    if (!user || !GetCentre(*user, centre))
        return false;
    cdtFILTER filter(CDTQ_STRICT_HIDDEN, ~0u, kClearSphereTypeMask);
    objINSTANCE* found[1] = {};
    // Both ends of the segment are the centre, which makes the swept shape a sphere. One slot in
    // the result array is enough, because a single hit already decides the answer.
    return cdtWORLD::CollectOnSegment(centre, centre, radiusActive, &filter, found, 1, true, false) == 0;
}

bool useRegisterClearSphereCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    if (!conditions->FindDesc(useCOND_CLEAR_SPHERE_CLASS))
        RegisterClass<useCOND_CLEAR_SPHERE>(useCOND_CLEAR_SPHERE_CLASS, "base", conditions);
    return true;
}
