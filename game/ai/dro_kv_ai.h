// The game's AI manager, KV_AI on the class "A8": the one instance of the
// AI manager (named "AI"). It prepares nothing of its own yet (its
// preparation answers true), tests teams by identity and turns positions
// into the domain choice's offsets unchanged: the manager's defaults. It
// lists the flying grenades scripts announce, and hands out the forced
// wall-hideout start waypoint filter for units' navigation requests.
//
// Main thread only.
#pragma once

#include "engine/ai/ai_system.h"

inline constexpr const char* droKV_AI_CLASS = "KV_AI";

class KV_AI : public aiSYSTEM {
public:
    bool Prepare() override { return true; }
    // The forced wall-hideout start waypoint filter (dro_wln_waypoints.h)
    // on the unit's current nav system.
    std::unique_ptr<aiNAV_WP_FILTER> MakeNavWaypointFilter(aiUNIT& unit) override;
};

class aiDANGER_LIST;
class iaIACTOR;

// "NoticeFlyingGrenade(obj1 : object)" in the game: the grenade is listed
// (AddGrenade) where it flies now, which is where it is taken to land; its
// thrower is the shooter of a projectile (none for another object: the
// grenade then reaches every unit in range), its thrower point where the
// thrower stands (the launch point without one). The thrower's current
// enemy is no longer a victim of the list. Nothing for a grenade without an
// instance. Installed by droStartGameAi.
void droNoticeFlyingGrenade(aiDANGER_LIST& list, iaIACTOR* grenade);

// Registers KV_AI and starts its instance (aiStartup) unless an AI manager
// runs. Nothing when the actor registry has no "A8" (a registry without the
// AI); false when the instance cannot be made or started.
bool droStartGameAi();
