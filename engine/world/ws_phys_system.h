// The shared-world layer's physics system: the kit-based physics system with
// the shared-world game's answers about its objects.
//
// The least the game needs: the engine's defaults for every operation but
// the collision events, each handed to the properties of the entity that
// owns the reported body (propBASE::OnContact through the entity's
// container). The shared-world gameplay builds its other overrides in
// place (weight classes, break effects, layers).
#pragma once

#include "engine/os/os_stand_in.h"
#include "engine/physkit/phys_system_hk.h"

TVX_STAND_IN("wsPHYS_SYSTEM", "the world's physics system: collision events reach the owner entity's properties; "
                              "no other overrides");
class wsPHYS_SYSTEM : public physSYSTEM_HK {
public:
    wsPHYS_SYSTEM() = default;
    ~wsPHYS_SYSTEM() override = default;

    // Nothing for an event whose body has no owner, or whose owner has no
    // entity.
    void OnCollisionEvent(physCOLLISION_EVENT* event) override;
};
