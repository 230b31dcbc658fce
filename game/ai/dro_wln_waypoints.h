// The forced wall-hideout start waypoint: the waypoint filter the game's AI
// manager hands out for a unit's navigation requests (aiSYSTEM::
// MakeNavWaypointFilter, engine/ai/ai_nav_hooks.h).
//
// A unit is free when it has no gravity property, or none of its gravity
// bodies is under the level's default gravity. A free unit counts as
// weightless when every body feels a gravity below 1e-6 (when a body has
// no gravity yet, when the gravity at its instance is below 1e-6); it is
// tagged when its instance's name contains "ai_force_wln_wp". A unit with a
// gravity property that is weightless or tagged is forced: its path starts
// from the waypoint named after it with "|wln_wp" appended. Found once, the
// waypoint's link is renewed (navRenewLink: a plain or object-bound link
// becomes a cover link), bound to the unit and placed where the unit's body
// stands, and the navigation manager lists it among its moved hideout
// waypoints; it is linked to the engine's start (whose offset is cleared).
// A forced unit without that waypoint gets no start (-1); any other unit
// gets the engine's.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_nav_hooks.h"
#include "engine/ds/ds_string.h"

class aiUNIT;
class navSYSTEM;

inline constexpr const char* droWLN_WP_SUFFIX = "|wln_wp";
inline constexpr const char* droFORCE_WLN_TAG = "ai_force_wln_wp";

class droFORCED_WLN_FILTER : public aiNAV_WP_FILTER {
public:
    // `system`: the graph the request plans in (null: links are not made).
    droFORCED_WLN_FILTER(aiUNIT& unit, navSYSTEM* system);

    bool UsesEngineDefault() const override { return m_useEngineDefault; }
    int32_t ChooseStart(int32_t engineChoice) override;

    bool IsFree() const { return m_free; }
    bool IsForced() const { return m_forced; }
    // The forced waypoint's id once found; -1 before or without one.
    int32_t GetForcedWaypoint() const { return m_forcedWaypoint; }

private:
    // Looks the waypoint up once and moves it to the unit; whether it
    // exists.
    bool FindForcedWaypoint();

    aiUNIT& m_unit;
    navSYSTEM* m_system;
    bool m_useEngineDefault = true;
    bool m_free = false;
    bool m_forced = false;
    bool m_searched = false;
    int32_t m_forcedWaypoint = -1;
};
