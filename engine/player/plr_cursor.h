// The player cursor "plr_cursor" (plrCURSOR), as far as the weapon reads
// it: the point the player's aim ray hits this frame, as a hit record.
// The shooting states copy it into a target request when aim assistance
// finds no target.
//
// The cursor's ray, its description and its registration
// (plrRegisterCursor) are not built yet: its owner sets the hit.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/os/os_stand_in.h"

class iaIACTOR;

TVX_STAND_IN("plrCURSOR", "the player cursor casts no aim ray: its aim hit is what its owner set");
class plrCURSOR : public propBASE {
public:
    const entHIT_INFO& GetAimHit() const { return m_aimHit; }
    void SetAimHit(const entHIT_INFO& hit) { m_aimHit = hit; }
    // The next query starts afresh: no hit until then.
    void ResetQuery() { m_aimHit.Clear(); }

private:
    entHIT_INFO m_aimHit;
};

// The first cursor of the entity's property tree; null without one.
plrCURSOR* plrFindCursor(iaIACTOR* entity);
