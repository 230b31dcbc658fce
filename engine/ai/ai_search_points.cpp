/*
 * Keeps two lists of weakly held units, those waiting for a point and those handed one, and moves
 * entries from the first to the second. Supply makes the move; the waiting unit collects its point
 * on a later Receive, which erases the entry. Receive looks through both lists before it adds an
 * entry, so a unit is listed at most once.
 */
#include "engine/ai/ai_search_points.h"

#include "engine/ai/ai_unit.h"

namespace {

template <class ENTRIES>
void SearchDropGone(ENTRIES& entries)
{
    // Runs backwards, so an erase shifts only entries already looked at.
    for (int32_t i = entries.Count() - 1; i >= 0; --i)
        if (!entries[i].unit.Get())
            entries.Erase(i, 1);
}

}   // namespace

int32_t aiSEARCH_POINTS::FindWaiting(const aiUNIT* except, const m3dV& origin) const
{
    for (int32_t i = 0; i < m_waiting.Count(); ++i) {
        const aiUNIT* unit = m_waiting[i].unit.Get();
        // Squared lengths are compared: with a radius of 10 the limit is 100, and a distance of
        // exactly 10 still counts.
        if (unit && unit != except &&
            (m_waiting[i].point - origin).LengthSq() <= aiSEARCH_SHARE_RADIUS * aiSEARCH_SHARE_RADIUS)
            return i;
    }
    return -1;
}

bool aiSEARCH_POINTS::Receive(aiUNIT& unit, const m3dV& origin, m3dV& out)
{
    SearchDropGone(m_handed);
    for (int32_t i = 0; i < m_handed.Count(); ++i)
        if (m_handed[i].unit.Get() == &unit) {
            out = m_handed[i].point;
            m_handed.Erase(i, 1);
            return true;
        }
    for (ENTRY& entry : m_waiting)
        if (entry.unit.Get() == &unit) {
            entry.point = origin;
            return false;
        }
    m_waiting.Push(ENTRY{dsWEAK_REF<aiUNIT>(&unit), origin});
    return false;
}

bool aiSEARCH_POINTS::HasSlot(const aiUNIT& unit, const m3dV& origin) const { return FindWaiting(&unit, origin) >= 0; }

bool aiSEARCH_POINTS::Supply(const aiUNIT& giver, const m3dV& origin, const m3dV& point)
{
    // Must come before the search, since erasing shifts the index that FindWaiting returns.
    SearchDropGone(m_waiting);
    const int32_t at = FindWaiting(&giver, origin);
    if (at < 0)
        return false;
    m_handed.Push(ENTRY{m_waiting[at].unit, point});
    m_waiting.Erase(at, 1);
    return true;
}

void aiSEARCH_POINTS::Forget(const aiUNIT& unit)
{
    for (dsVECTOR<ENTRY>* list : {&m_waiting, &m_handed})
        for (int32_t i = list->Count() - 1; i >= 0; --i)
            if (!(*list)[i].unit.Get() || (*list)[i].unit.Get() == &unit)
                list->Erase(i, 1);
}

void aiSEARCH_POINTS::Clear()
{
    m_waiting.Clear();
    m_handed.Clear();
}
