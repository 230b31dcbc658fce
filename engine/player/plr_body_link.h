// What the player's controls ask of the character body (engine/body sits
// above this library, so the body's side installs itself here): whether
// the body can move along a direction (its first collision part's movement
// check), setting bits of the flag word of its body record and its look
// direction, and the frame of a body's movement (its current forward and
// up axes).
//
// Without an installed link no body answers: no move is possible and no
// flag is set.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

class plrBODY_LINK {
public:
    virtual ~plrBODY_LINK() = default;
    // Whether the owner's body can move along the direction (unit length);
    // false without a body.
    virtual bool CanMove(iaIACTOR* owner, const m3dV& direction) = 0;
    // ORs the bits into the flag word of the owner's body record.
    virtual void SetBodyFlags(iaIACTOR* owner, uint32_t bits) = 0;
    // The current forward and up axes of the entity's body movement; false
    // without a body (a link that knows no movement answers so).
    virtual bool GetMoveFrame(iaIACTOR* /*entity*/, m3dV& /*forward*/, m3dV& /*up*/) { return false; }
    // Stores the direction (unit length) as the look direction of the
    // owner's body record; nothing without a body.
    virtual void SetLookDirection(iaIACTOR* /*owner*/, const m3dV& /*direction*/) {}
};

// Installs the link (not owned; null removes it).
void plrSetBodyLink(plrBODY_LINK* link);
plrBODY_LINK* plrGetBodyLink();
// Through the installed link; false or nothing without one.
bool plrBodyCanMove(iaIACTOR* owner, const m3dV& direction);
void plrSetBodyFlags(iaIACTOR* owner, uint32_t bits);
bool plrBodyMoveFrame(iaIACTOR* entity, m3dV& forward, m3dV& up);
void plrSetBodyLookDirection(iaIACTOR* owner, const m3dV& direction);
