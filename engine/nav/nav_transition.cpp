/*
 * Records the crossings between nav systems and answers route and waypoint questions from them.
 * Two kinds of number are in play: callers name a system by its id, while links, predecessors and
 * the search use entry indexes, which are positions in m_entries. Writers go through
 * AddTransition, which makes missing entries and links on the way; readers first resolve both ends
 * to entries and then look up one link. FindPath runs its search on visited, cost and predecessor
 * fields kept in the entries themselves, so a search changes the graph and two must not overlap.
 */
#include "engine/nav/nav_transition.h"

#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_search.h"

int32_t navTRANSITION_GRAPH::FindEntry(const navSYSTEM* system) const
{
    if (!system)
        return -1;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (navGetSystemById(m_entries[i].id) == system)
            return i;
    return -1;
}

int32_t navTRANSITION_GRAPH::FindEntryById(int32_t id) const
{
    if (id < 0)
        return -1;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].id == id)
            return i;
    return -1;
}

int32_t navTRANSITION_GRAPH::AddEntry(const navSYSTEM* system)
{
    if (!system)
        return -1;
    const int32_t found = FindEntry(system);
    if (found >= 0)
        return found;
    navTRANSITION_ENTRY entry;
    entry.id = system->id;
    return m_entries.Push(entry);
}

navTRANSITION_LINK* navTRANSITION_GRAPH::FindLink(int32_t entry, int32_t target)
{
    if (!Valid(entry))
        return nullptr;
    for (navTRANSITION_LINK& link : m_entries[entry].links)
        if (link.target == target)
            return &link;
    return nullptr;
}

const navTRANSITION_LINK* navTRANSITION_GRAPH::FindLink(int32_t entry, int32_t target) const
{
    return const_cast<navTRANSITION_GRAPH*>(this)->FindLink(entry, target);
}

navTRANSITION_LINK* navTRANSITION_GRAPH::FindOrAddLink(int32_t entry, int32_t target)
{
    if (!Valid(entry) || !Valid(target))
        return nullptr;
    if (navTRANSITION_LINK* link = FindLink(entry, target))
        return link;
    navTRANSITION_LINK link;
    // Key packs this index into the upper half of a 32-bit value and Neighbour reads it back as
    // signed 16 bits, so entry indexes have to stay below 32768.
    link.target = int16_t(target);
    dsVECTOR<navTRANSITION_LINK>& links = m_entries[entry].links;
    return &links[links.Push(link)];
}

navTRANSITION_LINK* navTRANSITION_GRAPH::AddTransition(const navSYSTEM* a, const navSYSTEM* b, uint16_t waypointA,
                                                       uint16_t waypointB)
{
    // Entries are held as indexes, not pointers, so adding B's entry cannot upset A's. When just
    // one system is null, the other still gets an entry, but no link is made.
    const int32_t ea = AddEntry(a);
    const int32_t eb = AddEntry(b);
    navTRANSITION_LINK* link = ea >= 0 && eb >= 0 ? FindOrAddLink(ea, eb) : nullptr;
    if (link) {
        // Position i of one list belongs to position i of the other, so both are pushed together.
        link->fromWaypoints.Push(waypointA);
        link->toWaypoints.Push(waypointB);
    }
    return link;
}

bool navTRANSITION_GRAPH::HasTransition(const navSYSTEM* a, const navSYSTEM* b) const
{
    const int32_t ea = FindEntry(a), eb = FindEntry(b);
    const navTRANSITION_LINK* link = ea >= 0 && eb >= 0 ? FindLink(ea, eb) : nullptr;
    return link && link->HasPairs();
}

bool navTRANSITION_GRAPH::FindPath(const navSYSTEM* a, const navSYSTEM* b, dsVECTOR<int16_t>& out)
{
    out.Clear();
    const int32_t ea = FindEntry(a), eb = FindEntry(b);
    if (ea < 0 || eb < 0)
        return false;
    // Visited bits left from an earlier search would make their entries count as closed in this
    // one.
    ClearVisited();
    navTRANSITION_EDGE_ITERATOR it(this);
    if (navRunSearch(*this, it, ea, navGOAL_NODE(eb)) != eb)
        return false;
    // Predecessors point at entries closed before: the chain is at most the
    // entry count long.
    for (int32_t e = eb, guard = 0; e >= 0 && guard <= m_entries.Count(); e = m_entries[e].prev, ++guard)
        out.Push(m_entries[e].id);
    // The chain was gathered from B back to A, so it is turned round in place: for ids 5, 2, 9 the
    // half count is 1, the ends swap and the middle stays, giving 9, 2, 5.
    for (int32_t i = 0; i < out.Count() / 2; ++i) {
        const int16_t t = out[i];
        out[i] = out[out.Count() - 1 - i];
        out[out.Count() - 1 - i] = t;
    }
    return true;
}

const navTRANSITION_LINK* navTRANSITION_GRAPH::LinkBetween(int32_t idA, int32_t idB) const
{
    const int32_t ea = FindEntryById(idA), eb = FindEntryById(idB);
    return ea >= 0 && eb >= 0 ? FindLink(ea, eb) : nullptr;
}

void navTRANSITION_GRAPH::UsableCrossings(int32_t idA, int32_t idB, uint32_t nodeMask, dsVECTOR<uint16_t>& out) const
{
    out.Clear();
    const navTRANSITION_LINK* link = LinkBetween(idA, idB);
    if (!link)
        return;
    for (int32_t i = 0; i < link->fromWaypoints.Count() && i < link->toWaypoints.Count(); ++i) {
        const navNODE* a = navGetNodeById(link->fromWaypoints[i]);
        const navNODE* b = navGetNodeById(link->toWaypoints[i]);
        // A waypoint is listed once per usable pair: with pairs (7, 20) and (7, 31) both usable,
        // out holds 7 twice.
        if (a && b && a->IsUsable(nodeMask) && b->IsUsable(nodeMask))
            out.Push(link->fromWaypoints[i]);
    }
}

int32_t navTRANSITION_GRAPH::PairedWaypoint(int32_t idA, int32_t idB, uint16_t waypointA) const
{
    const navTRANSITION_LINK* link = LinkBetween(idA, idB);
    if (!link)
        return -1;
    // The first match wins and usability is not tested: pairs (7, 20) and (7, 31) give 20 for
    // waypoint 7.
    for (int32_t i = 0; i < link->fromWaypoints.Count() && i < link->toWaypoints.Count(); ++i)
        if (link->fromWaypoints[i] == waypointA)
            return link->toWaypoints[i];
    return -1;
}

bool navTRANSITION_GRAPH::IsCrossingTarget(int32_t idA, int32_t idB, uint16_t waypointB) const
{
    const navTRANSITION_LINK* link = LinkBetween(idA, idB);
    return link && link->toWaypoints.FindFrom(waypointB) >= 0;
}

bool navTRANSITION_GRAPH::IsCrossingSource(int32_t idA, int32_t idB, uint16_t waypointA) const
{
    const navTRANSITION_LINK* link = LinkBetween(idA, idB);
    return link && link->fromWaypoints.FindFrom(waypointA) >= 0;
}

void navTRANSITION_GRAPH::ClearVisited()
{
    for (navTRANSITION_ENTRY& e : m_entries)
        e.flags &= uint8_t(~0x1);
}

void navTRANSITION_GRAPH::Close(int32_t entry)
{
    if (Valid(entry))
        m_entries[entry].flags |= 0x1;
}

void navTRANSITION_GRAPH::SetCost(int32_t entry, float cost)
{
    if (Valid(entry))
        m_entries[entry].cost = cost;
}

void navTRANSITION_GRAPH::SetPrev(int32_t entry, int32_t prev)
{
    if (Valid(entry))
        m_entries[entry].prev = prev;
}

// --- the search's iterator -----------------------------------------------------------

void navTRANSITION_EDGE_ITERATOR::SetCurrent(int32_t entry)
{
    m_current = entry;
    m_entry = m_graph ? m_graph->EntryAt(entry) : nullptr;
    m_index = 0;
    Settle();
}

void navTRANSITION_EDGE_ITERATOR::Settle()
{
    // Steps over links without pairs, so the search does not meet them. It has to run after each
    // change of m_index, and it stays put when the link there already has pairs.
    while (m_entry && m_index < m_entry->links.Count() && !m_entry->links[m_index].HasPairs())
        ++m_index;
}

void navTRANSITION_EDGE_ITERATOR::Advance()
{
    if (IsEnd())
        return;
    ++m_index;
    Settle();
}

bool navTRANSITION_EDGE_ITERATOR::IsEnd() const { return !m_entry || m_index >= m_entry->links.Count(); }

uint32_t navTRANSITION_EDGE_ITERATOR::Key() const
{
    if (IsEnd())
        return 0xFFFFFFFFu;
    // Going from entry 1 to entry 3 the key is 0x00030001, and Neighbour reads the 3 back from the
    // upper half.
    return uint32_t(uint16_t(m_entry->links[m_index].target)) << 16 | uint32_t(uint16_t(m_current));
}
