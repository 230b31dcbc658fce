/*
 * Gives the line-of-sight check a world position to look from: an installed callback maps a user
 * to its body and reads the position of that body's head node. A missing user, body or head node
 * gives false and leaves the output untouched.
 */
#include "engine/body/bsm_eye_point.h"

#include "engine/actor/ia_actor.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/fsm/ctrl_place_checker.h"
#include "engine/obj/m3d_object.h"

namespace {

bool EyePointOf(const iaIACTOR* user, m3dV& out)
{
    const bfsmBODY* body = user ? bsmFindBody(user) : nullptr;
    return body && bsmEyePoint(*body, out);
}

}   // namespace

bool bsmEyePoint(const bfsmBODY& body, m3dV& out)
{
    m3dOBJECT* head = body.GetNode(bfsmNODE_HEAD);
    if (!head)
        return false;
    m3dMATR world;
    head->GetWorldMatrix(body.GetInstance(), &world);
    // Row 3 of the matrix holds the translation.
    out = {world.m[3][0], world.m[3][1], world.m[3][2]};
    return true;
}

void bsmInstallEyePointSource()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ctrlSetEyePointSource(&EyePointOf);
}
