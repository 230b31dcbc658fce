/*
 * Forwards questions and commands about a body to the single link held in gLink, null until one is
 * installed; with a null link or actor, queries answer false, leaving forward and up untouched,
 * and commands do nothing.
 */
#include "engine/player/plr_body_link.h"

namespace {

plrBODY_LINK* gLink = nullptr;

}   // namespace

void plrSetBodyLink(plrBODY_LINK* link) { gLink = link; }

plrBODY_LINK* plrGetBodyLink() { return gLink; }

bool plrBodyCanMove(iaIACTOR* owner, const m3dV& direction)
{
    return gLink && owner && gLink->CanMove(owner, direction);
}

void plrSetBodyFlags(iaIACTOR* owner, uint32_t bits)
{
    if (gLink && owner)
        gLink->SetBodyFlags(owner, bits);
}

bool plrBodyMoveFrame(iaIACTOR* entity, m3dV& forward, m3dV& up)
{
    return gLink && entity && gLink->GetMoveFrame(entity, forward, up);
}

void plrSetBodyLookDirection(iaIACTOR* owner, const m3dV& direction)
{
    if (gLink && owner)
        gLink->SetLookDirection(owner, direction);
}
