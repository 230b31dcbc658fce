/*
 * Keeps a path's data on the nearest hideout between two weakly held units. Refresh overwrites the
 * data in place, so each refresh measures from the hideout taken by the one before, and TakePicked
 * reports a pick once.
 */
#include "game/cover/dro_ho_cover_path.h"

#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/cover/ho_hideout_sys.h"
#include "game/cover/dro_hideout_sys.h"

droHO_COVER_PATH::droHO_COVER_PATH(const hoPATH& path, entENTITY* mover, entENTITY* target, int32_t first,
                                   int32_t second)
    : hoPATH(path), m_mover(mover), m_target(target), m_first(first), m_second(second)
{
}

entENTITY* droHO_COVER_PATH::Mover() const { return m_mover.Get(); }

entENTITY* droHO_COVER_PATH::Target() const { return m_target.Get(); }

void droHO_COVER_PATH::Refresh()
{
    if ((flags & hoPATH_FIXED) || !(flags & hoPATH_ACTIVE))
        return;
    entENTITY* mover = m_mover.Get();
    entENTITY* target = m_target.Get();
    hideout_sys* system = m_system ? m_system : droGetHideoutSys();
    if (!mover || !target || !system)
        return;
    std::vector<hoPATH_DATA> between;
    system->HideoutsBetween(mover, target, m_first, m_second, refresh, between);
    // An empty answer sets the flag; when hideouts exist but none passes the distance limit, flags
    // and data both stay as they were.
    if (between.empty()) {
        flags |= hoPATH_NO_HIDEOUT;
        return;
    }
    // Compared squared, which spares a root per hideout; the limit is about 1414 units.
    float best = droCOVER_PATH_FARTHEST_SQ;
    const hoPATH_DATA* nearest = nullptr;
    for (const hoPATH_DATA& hideout : between) {
        const float distSq = (hideout.point - data.point).LengthSq();
        if (distSq < best) {
            best = distSq;
            nearest = &hideout;
        }
    }
    if (nearest) {
        data = *nearest;
        m_picked = true;
    }
}

bool droHO_COVER_PATH::TakePicked()
{
    const bool picked = m_picked;
    m_picked = false;
    return picked;
}
