// The game's physics system: the physics system the game runs on, built on
// the shared-world layer's.
//
// The game's application creates it in place of the shared-world physics
// system before start-up; like every physics system it makes itself the
// global one (physGetSystem).
//
// The least the shell needs: the class, with the layers' defaults for every
// operation. The gravity mechanics build its overrides in place (gravity per
// object from its gravity body, physics notifications, the splash hook) and
// its physical categories.
#pragma once

#include "engine/os/os_stand_in.h"
#include "engine/world/ws_phys_system.h"

TVX_STAND_IN("droPHYS_SYSTEM", "the game's physics system: no overrides");
class droPHYS_SYSTEM : public wsPHYS_SYSTEM {
public:
    droPHYS_SYSTEM() = default;
    ~droPHYS_SYSTEM() override = default;
};
