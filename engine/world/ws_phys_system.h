// The shared-world layer's physics system: the engine physics system with
// the shared-world game's answers about its objects.
//
// The least the shell needs: the class, with the engine's defaults for
// every operation. The shared-world gameplay builds its overrides in place
// (weight classes, break effects, collision events and layers).
#pragma once

#include "engine/physkit/phys_system.h"

class wsPHYS_SYSTEM : public physSYSTEM {
public:
    wsPHYS_SYSTEM() = default;
    ~wsPHYS_SYSTEM() override = default;
};
