// Use hints: what the UI tells the player that the thing in front of the
// character can be used for ("open_door" with its two parameters).
//
// A player's use processor keeps the hint shown now; the winning use action
// of a UI pass, and the hint triggers, offer a new one. Showing a different
// hint first withdraws the shown one; offering an empty hint withdraws the
// shown one and leaves none. Each change is announced with the engine event
// "onUseActionAvailable", whose parameters are, in this order: "available"
// (bool), "actionString" (the hint's name), "priority" (always 0), "param1",
// "param2" and "player_id" (the user's local player index).
//
// Main thread only (the event manager delivers to the firing thread at once).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

inline constexpr const char useHINT_EVENT_NAME[] = "onUseActionAvailable";

struct useHINT {
    dsSTRID name;
    dsSTRID param1;
    dsSTRID param2;
    int32_t priority = 0;

    bool IsShown() const { return !name.IsEmpty(); }
    // Same name and parameters (the priority does not count).
    bool SameAs(const useHINT& other) const
    {
        return name == other.name && param1 == other.param1 && param2 == other.param2;
    }
};

// Fires "onUseActionAvailable" for the hint (registering the event on first
// use). False when the event manager refuses it (none exists, the thread is
// not attached).
bool useNotifyHint(const useHINT& hint, bool available, int32_t playerId);

// Offers `next` in place of `current`:
// - `next` has a name, or `current` has none: when they differ in name or
//   parameters, `current` is withdrawn (available false), `next` announced
//   (available true) and `current` takes all of `next`; an equal hint sends
//   nothing;
// - otherwise (`next` empty, `current` shown): `current` is withdrawn and
//   emptied.
void useShowHint(useHINT& current, const useHINT& next, int32_t playerId);
