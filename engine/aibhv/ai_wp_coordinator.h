// The AI system's waypoint coordinator: what a scripted fight (bhvHLB) asks
// about its unit's group and the waypoints the group's units head for.
//
// A unit is accepted while it belongs to a group of the system. The choice
// of a waypoint is the group's (BuildPathToWPSet with its script's
// "RebuildWPSet" and "PrepareAIWPSet"); every choice and claim goes into
// the group manager's one reservation table, so no two units of any group
// head for one waypoint. A group is busy while one of its selections runs
// (its script may drive another member's fight from inside it); a busy
// group refuses a second selection.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class aiGROUP;
class aiUNIT;
class iaIACTOR;
class navPATH;

// One group as the coordinator hands it out; null without a group.
class aiWP_GROUP {
public:
    explicit aiWP_GROUP(aiGROUP* group = nullptr) : m_group(group) {}
    explicit operator bool() const { return m_group != nullptr; }
    aiGROUP* Get() const { return m_group; }

    bool IsBusy() const;
    // The group's path for the unit into its waypoint set: wantUseHO and
    // maxDist go to the script's "PrepareAIWPSet", ratio scales the costs
    // of the set's entries. On success the path, its end waypoint (now the
    // unit's reservation) and that waypoint's name; false on a busy group or
    // when no path was found (path emptied, waypoint -1, name empty).
    bool Select(aiUNIT& unit, bool wantUseHO, float maxDist, float ratio, navPATH& path, int16_t& waypoint,
                dsSTRING& name) const;
    // The unit's reservation released.
    void ClearChoice(aiUNIT& unit) const;
    // The waypoint becomes the unit's reservation (its previous one
    // released); nothing for a negative waypoint.
    void Claim(aiUNIT& unit, int32_t waypoint) const;
    bool IsTaken(int32_t waypoint) const;

private:
    aiGROUP* m_group;
};

class aiWP_COORDINATOR {
public:
    // The unit belongs to a group.
    static bool Accepts(const aiUNIT& unit);
    // The unit's reservation released (nothing without an AI system).
    static void Release(aiUNIT& unit);
    static aiWP_GROUP GroupOf(const aiUNIT& unit);
    // The waypoint an AI unit holds in the reservation table; -1 for other
    // objects, null and units holding none.
    static int32_t WaypointOf(iaIACTOR* object);
    // The name of a waypoint of the navigation manager; empty when none.
    static dsSTRING WaypointName(int32_t waypoint);
};
