#include "game/gravity/dro_gravity_zone.h"

#include "engine/actor/ia_actor.h"

namespace {

// Zone ids only grow, across levels too: a holder of an old id never finds a
// new zone under it.
int32_t NextZoneId()
{
    static int32_t next = 0;
    return next++;
}

void CopyCategories(dsVECTOR<dsSTRID>& to, const dsSTRID* from, int32_t count)
{
    if (!from || count <= 0)
        return;
    to.Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        to.Push(from[i]);
}

}   // namespace

droGRAVITY_ZONE::droGRAVITY_ZONE(const droGRAVITY_ZONE_PARAMS& params)
    : m_centre(params.centre), m_owner(params.owner), m_radiusSquared(params.radius * params.radius),
      m_time(params.time), m_id(NextZoneId())
{
    direction = params.direction;
    strength = params.strength;
    zoneMarker = 1;
    CopyCategories(m_accept, params.acceptCategories, params.acceptCount);
    CopyCategories(m_ignore, params.ignoreCategories, params.ignoreCount);
}
