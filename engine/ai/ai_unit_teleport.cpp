// The unit's teleport behind the player ("TryTeleportBehindPlr"): it needs
// the search for a node behind a point, out of the player's view, which the
// navigation store does not have yet; until then it refuses, so no script
// hears of a move that did not happen.
#include "engine/ai/ai_unit.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("aiUNIT::TryTeleportBehindPlr",
             "the teleport behind the player: no node search behind a point out of the player's view yet; it refuses");
bool aiUNIT::TryTeleportBehindPlr(float minDistFeature, float fovAngle, float distOffset, float maxDistOffset,
                                  const char* nsName)
{
    (void)minDistFeature;
    (void)fovAngle;
    (void)distOffset;
    (void)maxDistOffset;
    (void)nsName;
    return false;
}
