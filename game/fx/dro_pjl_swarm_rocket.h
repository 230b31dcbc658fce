// "dro_pjl_swarm_rocket" (under "ws_pjl_swarm_rocket",
// engine/world/ws_pjl_swarm_rocket.h): the swarm rocket that passes its
// launcher's shield (dro_pjl_shield.h). Its keys, weave, homing and
// network form are the swarm rocket's.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/world/ws_pjl_swarm_rocket.h"

inline constexpr const char droPJL_SWARM_ROCKET_CLASS[] = "dro_pjl_swarm_rocket";

class droPJL_SWARM_ROCKET : public wsPJL_SWARM_ROCKET {
public:
    ~droPJL_SWARM_ROCKET() override;
    // The swarm rocket's Init; when it succeeds, the launcher's shield is
    // ignored. Answers the swarm rocket's result.
    bool Init(intptr_t data) override;
};

// Registers "ws_pjl_swarm_rocket" when missing, then
// "dro_pjl_swarm_rocket" under it with the swarm rocket's description
// (once); true, nothing done, without the actor registry or the projectile
// class.
bool droRegisterPjlSwarmRocket();
