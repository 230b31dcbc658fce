/*
 * Holds one borrowed link pointer and answers root velocity questions through it, with zero
 * whenever nobody can answer.
 */
#include "engine/player/plr_cam_body.h"

namespace {

plrCAM_BODY_LINK* gCamBodyLink = nullptr;

}   // namespace

void plrSetCamBodyLink(plrCAM_BODY_LINK* link) { gCamBodyLink = link; }

plrCAM_BODY_LINK* plrGetCamBodyLink() { return gCamBodyLink; }

m3dV plrBodyRootVelocity(iaIACTOR* owner)
{
    m3dV velocity{0.0f, 0.0f, 0.0f};
    // A failed query may already have written to the vector, so it is zeroed again.
    if (gCamBodyLink && owner && !gCamBodyLink->GetRootVelocity(owner, velocity))
        velocity = {0.0f, 0.0f, 0.0f};
    return velocity;
}
