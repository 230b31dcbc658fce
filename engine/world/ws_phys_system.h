// The shared-world layer's physics system: the kit-based physics system with
// the shared-world game's answers about its objects.
//
// The least the shell needs: the class, with the engine's defaults for
// every operation. The shared-world gameplay builds its overrides in place
// (weight classes, break effects, collision events and layers).
#pragma once

#include "engine/os/os_stand_in.h"
#include "engine/physkit/phys_system_hk.h"

TVX_STAND_IN("wsPHYS_SYSTEM", "the world's physics system: no overrides");
class wsPHYS_SYSTEM : public physSYSTEM_HK {
public:
    wsPHYS_SYSTEM() = default;
    ~wsPHYS_SYSTEM() override = default;
};
