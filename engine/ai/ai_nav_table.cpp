/*
 * Keeps three lists that are searched linearly: named systems, waypoints with their directed
 * links, and blocking instances. Systems and waypoints are handed out as positions in their lists
 * and are not erased singly, so an index stays good until Clear. Waypoints refer to a system by
 * number only, so the caller has to use DropSystem to take a system's links and memberships out of
 * the waypoint table. Blockers are matched by instance and part name, and an entry lives as long
 * as it has a kind bit left.
 */
#include "engine/ai/ai_nav_table.h"

namespace {

// A blocker holds the kinds 4 and 8 (placed objects) and 6 and 12
// (physical objects) until the unblock commands take them.
constexpr uint32_t kAllKinds = (1u << 4) | (1u << 6) | (1u << 8) | (1u << 12);

// A kind outside 0..15 gives no bit, which keeps the shift in range and lets Remove take a number
// such as -1 as "no second kind".
uint32_t KindBit(int32_t kind) { return kind >= 0 && kind < 16 ? 1u << kind : 0u; }

}   // namespace

// --- systems -------------------------------------------------------------------------------

int32_t aiNAV_TABLE::Add(const char* name, navSYSTEM_REC* system)
{
    // The name is checked for duplicates first because Find returns the first match, so a second
    // entry of the same name could not be reached by name.
    if (!name || !*name || Find(name) >= 0 || m_entries.Count() >= aiMAX_NAV_SYSTEMS)
        return -1;
    aiNAV_ENTRY entry;
    entry.name = dsSTRING(name);
    entry.system = system;
    return m_entries.Push(entry);
}

int32_t aiNAV_TABLE::Find(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].name == name)
            return i;
    return -1;
}

aiNAV_ENTRY* aiNAV_TABLE::Get(int32_t index)
{
    return index >= 0 && index < aiMAX_NAV_SYSTEMS && index < m_entries.Count() ? &m_entries[index] : nullptr;
}

const aiNAV_ENTRY* aiNAV_TABLE::Get(int32_t index) const
{
    return index >= 0 && index < aiMAX_NAV_SYSTEMS && index < m_entries.Count() ? &m_entries[index] : nullptr;
}

aiNAV_ENTRY* aiNAV_TABLE::FindSystem(const char* name)
{
    // An unknown name needs no test of its own: Find's -1 is out of range for Get, which answers
    // null.
    aiNAV_ENTRY* entry = Get(Find(name));
    return entry && entry->system ? entry : nullptr;
}

// --- waypoints -----------------------------------------------------------------------------

uint16_t aiWAYPOINT_TABLE::Add(const char* name, int16_t system)
{
    // Capping the count at 0x8000 makes 0x7FFF the highest index, so no real waypoint has the
    // not-found bit set.
    if (!name || !*name || Find(name) != aiWP_NOT_FOUND || m_waypoints.Count() >= aiWP_NOT_FOUND)
        return aiWP_NOT_FOUND;
    aiWAYPOINT waypoint;
    waypoint.name = dsSTRING(name);
    if (system >= 0)
        waypoint.systems.Push(system);
    return static_cast<uint16_t>(m_waypoints.Push(waypoint));
}

uint16_t aiWAYPOINT_TABLE::Find(const char* name) const
{
    for (int32_t i = 0; name && i < m_waypoints.Count(); ++i)
        if (m_waypoints[i].name == name)
            return static_cast<uint16_t>(i);
    return aiWP_NOT_FOUND;
}

aiWAYPOINT* aiWAYPOINT_TABLE::Get(uint16_t index)
{
    return (index & aiWP_NOT_FOUND) || index >= m_waypoints.Count() ? nullptr : &m_waypoints[index];
}

void aiWAYPOINT_TABLE::Link(uint16_t a, uint16_t b, int16_t system, const char* smartObject)
{
    aiWAYPOINT* from = Get(a);
    aiWAYPOINT* to = Get(b);
    // A link from a waypoint to itself is refused, as is one with an unknown end.
    if (!from || !to || a == b)
        return;
    // Both ends join the system even when the link already exists; the search before the push
    // keeps each system listed once.
    for (aiWAYPOINT* waypoint : {from, to})
        if (waypoint->systems.FindFrom(system) < 0)
            waypoint->systems.Push(system);
    // There is one link per target and system, so linking again replaces the smart object, and a
    // null name clears it.
    for (aiWP_LINK& link : from->links) {
        if (link.target == b && link.system == system) {
            link.smartObject = dsSTRING(smartObject ? smartObject : "");
            return;
        }
    }
    aiWP_LINK link;
    link.system = system;
    link.target = b;
    link.smartObject = dsSTRING(smartObject ? smartObject : "");
    from->links.Push(link);
}

// Stops at the first match, since Link adds no second one for the same target and system. Both
// waypoints stay members of the system even when their last link goes.
bool aiWAYPOINT_TABLE::Unlink(uint16_t a, uint16_t b, int16_t system)
{
    aiWAYPOINT* from = Get(a);
    for (int32_t i = 0; from && i < from->links.Count(); ++i) {
        if (from->links[i].target == b && from->links[i].system == system) {
            from->links.Erase(i);
            return true;
        }
    }
    return false;
}

bool aiWAYPOINT_TABLE::IsLinked(uint16_t a, uint16_t b, int16_t system)
{
    const aiWAYPOINT* from = Get(a);
    for (int32_t i = 0; from && i < from->links.Count(); ++i)
        if (from->links[i].target == b && from->links[i].system == system)
            return true;
    return false;
}

void aiWAYPOINT_TABLE::RemoveFromSystem(uint16_t index, int16_t system)
{
    aiWAYPOINT* waypoint = Get(index);
    if (!waypoint)
        return;
    // Runs from the end because Erase moves later links down; going forward would skip the one
    // after each erased link.
    for (int32_t i = waypoint->links.Count() - 1; i >= 0; --i)
        if (waypoint->links[i].system == system)
            waypoint->links.Erase(i);
    // A waypoint does not know who links to it, so every waypoint is asked to drop its link to
    // this one.
    for (int32_t w = 0; w < m_waypoints.Count(); ++w)
        Unlink(static_cast<uint16_t>(w), index, system);
    const int32_t at = waypoint->systems.FindFrom(system);
    if (at >= 0)
        waypoint->systems.Erase(at);
}

void aiWAYPOINT_TABLE::DropSystem(int16_t system)
{
    for (int32_t w = 0; w < m_waypoints.Count(); ++w)
        RemoveFromSystem(static_cast<uint16_t>(w), system);
}

// --- blockers ------------------------------------------------------------------------------

void aiBLOCKERS::Add(objINSTANCE* instance, const char* objectName)
{
    if (!instance)
        return;
    const dsSTRING name(objectName ? objectName : "");
    for (aiBLOCKER& blocker : m_blockers) {
        if (blocker.instance == instance && blocker.objectName == name.CStr()) {
            // Renewing restores kinds that earlier unblock calls took away.
            blocker.kinds = kAllKinds;
            return;
        }
    }
    aiBLOCKER blocker;
    blocker.instance = instance;
    blocker.objectName = name;
    blocker.kinds = kAllKinds;
    m_blockers.Push(blocker);
}

void aiBLOCKERS::Remove(objINSTANCE* instance, const char* objectName, int32_t kindA, int32_t kindB)
{
    const char* name = objectName ? objectName : "";
    for (int32_t i = m_blockers.Count() - 1; i >= 0; --i) {
        aiBLOCKER& blocker = m_blockers[i];
        // An empty name matches every part of the instance, while a given name must match exactly.
        if (blocker.instance != instance || (*name && !(blocker.objectName == name)))
            continue;
        // A new blocker holds 0x1150. Removing kinds 4 and 8 clears 0x110 and leaves 0x1040;
        // removing 6 and 12 then leaves 0, and the entry is erased.
        blocker.kinds &= ~(KindBit(kindA) | KindBit(kindB));
        if (blocker.kinds == 0)
            m_blockers.Erase(i);
    }
}

bool aiBLOCKERS::Blocks(const objINSTANCE* instance, int32_t kind) const
{
    for (const aiBLOCKER& blocker : m_blockers)
        if (blocker.instance == instance && (blocker.kinds & KindBit(kind)))
            return true;
    return false;
}
