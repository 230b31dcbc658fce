/*
 * Keeps the list of minigame use points with their refusal flags, and the one installed resolver
 * that maps script objects to hosts. Add and Refuses look points up through Find, which compares
 * group and name only, so place and position never tell two points apart.
 */
#include "engine/smart/so_minigame.h"

namespace {

smtMINIGAME_RESOLVER gMinigameResolver = nullptr;

}   // namespace

int32_t smtMINIGAME_POINTS::Find(const smtUSE_POINT& point) const
{
    for (int32_t i = 0; i < m_points.Count(); ++i)
        if (m_points[i].point.SameEntry(point))
            return i;
    return -1;
}

int32_t smtMINIGAME_POINTS::Add(const smtUSE_POINT& point)
{
    if (const int32_t found = Find(point); found >= 0) {
        // Only the point is overwritten: an entry refused at index 1 is still refused at index 1
        // after being added again with a new position.
        m_points[found].point = point;
        return found;
    }
    m_points.Push(ENTRY{point, false});
    return m_points.Count() - 1;
}

void smtMINIGAME_POINTS::GetPoints(dsVECTOR<smtUSE_POINT>& out) const
{
    for (const ENTRY& entry : m_points)
        out.Push(entry.point);
}

void smtMINIGAME_POINTS::SetRefused(int32_t index, bool refused)
{
    if (index >= 0 && index < m_points.Count())
        m_points[index].refused = refused;
}

bool smtMINIGAME_POINTS::Refuses(const smtUSE_POINT& point) const
{
    const int32_t found = Find(point);
    return found < 0 || m_points[found].refused;
}

void smtSetMinigameResolver(smtMINIGAME_RESOLVER resolver) { gMinigameResolver = resolver; }

dsSHARED_PTR<smtMINIGAME_HOST> smtMinigameFromScript(const sslOBJ_REF& object)
{
    if (object.IsNull() || !gMinigameResolver)
        return dsSHARED_PTR<smtMINIGAME_HOST>();
    return gMinigameResolver(object);
}
