// aiCOVER_REQUEST: the unit's active cover request, the one its AI state
// record points at (aiSTATE::coverRequest) while a cover user of the unit
// has an order for it. Behaviours read it; none owns it.
//
// It answers whether it wants the unit out of cover (the hideout agent
// sends the body out, a path leaves its first hideout with an exit move),
// whether it is busy (a path does not start an exit under a busy request),
// and where the cover it holds the unit at lies: its position, the
// direction out of it, the side the unit stands at (aiCOVER_SIDE_...) and
// whether the unit stands there or sits.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_vector.h"

// The side of the cover the unit is at.
enum : int32_t {
    aiCOVER_SIDE_NONE = 0,
    aiCOVER_SIDE_LEFT = 1,
    aiCOVER_SIDE_RIGHT = 2,
};

class aiCOVER_REQUEST {
public:
    virtual ~aiCOVER_REQUEST() = default;
    virtual bool WantsOutOfCover() const = 0;
    virtual bool IsBusy() const = 0;
    virtual m3dV CoverPosition() const = 0;
    // Out of the cover, away from what it covers against.
    virtual m3dV CoverDirection() const = 0;
    virtual int32_t CoverSide() const = 0;
    virtual bool IsStanding() const = 0;
};

// The unit's active cover request; null without a unit or a request.
// Inline, as the next: a path asks it every frame.
inline const aiCOVER_REQUEST* aiActiveCoverRequest(const aiUNIT* unit)
{
    return unit ? unit->GetState().coverRequest : nullptr;
}
// Whether the unit has an active cover request that wants it out of cover.
inline bool aiIsAskedOutOfCover(const aiUNIT* unit)
{
    const aiCOVER_REQUEST* request = aiActiveCoverRequest(unit);
    return request && request->WantsOutOfCover();
}
