// The shared-world layer's physics system: the kit-based physics system with
// the shared-world game's answers about its objects.
//
// The least the game needs: the engine's defaults for every operation but
// the collision events, each handed to the entity that owns the reported
// body (entENTITY::OnContact: its properties, and classes that react
// themselves), and the weight-class query, answered by the physical
// container of the body's entity. The shared-world gameplay builds its
// other overrides in place (break effects, layers).
#pragma once

#include "engine/os/os_stand_in.h"
#include "engine/physkit/phys_system_hk.h"

TVX_STAND_IN("wsPHYS_SYSTEM", "the world's physics system: collision events reach the owner entity's properties, "
                              "weight classes come from its physical container; no other overrides");
class wsPHYS_SYSTEM : public physSYSTEM_HK {
public:
    wsPHYS_SYSTEM() = default;
    ~wsPHYS_SYSTEM() override = default;

    // Nothing for an event whose body has no owner, or whose owner has no
    // entity.
    void OnCollisionEvent(physCOLLISION_EVENT* event) override;
    // 5 without a link, 0 when the link's owner has no entity or the
    // entity no physical container, else the container's category rank
    // (physWeightClassOf).
    int GetWeightClass(const physBODY_LINK* link) override;
    // `unclassified` for class 0, 0 for class 5, else whether the class is
    // at least `minimum`.
    int IsWeightClassAtLeast(const physBODY_LINK* link, int minimum, int unclassified) override;
};
