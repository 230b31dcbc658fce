// The shared-world layer's physics system: the kit-based physics system
// with the shared-world game's answers about its objects.
//
// - Weight classes (GetWeightClass): 5 without a body; 0 when the body's
//   owner has no entity or the entity no physical container; else the
//   container's category type (physWeightClassOf: "superlightObj" 1,
//   "lightObj" 2, "averageObj" 3, "heavyObj" and "aiBoss" 4, others 0).
//   The container is the first of the entity's property tree, each child's
//   subtree searched whole before the next child.
// - A breaking body (OnBodyBreak): the first destructible property
//   ("main_rb_hkx") of the owner plays its break effect at the body's
//   object.
// - Data archives: the preload manager's "useArc".
// - The level's name goes to the collision statistics (cdt_stat.h).
// - The layer matrix: every layer meets every layer but 24 itself, and
//   layers 5 and 29 meet layer 0 only.
// - A body the world takes out stays asleep when its owner's entity was
//   made by the entity farm (entFLAG_FARM_REGISTERED).
// - Collision events go to the entity that owns the reported body
//   (entENTITY::OnContact: its properties); without one they are dropped.
//
// The game's physics system derives from it. Main thread only.
#pragma once

#include "engine/physkit/phys_system_hk.h"

// The layers with a rule of their own in the matrix.
inline constexpr int wsLAYER_NO_SELF = 24;
inline constexpr int wsLAYER_ONLY_WITH_0_A = 5;
inline constexpr int wsLAYER_ONLY_WITH_0_B = 29;

class wsPHYS_SYSTEM : public physSYSTEM_HK {
public:
    wsPHYS_SYSTEM() = default;
    ~wsPHYS_SYSTEM() override = default;

    int GetWeightClass(const physBODY_LINK* link) override;
    // The class GetWeightClass (as the subclass answers it) gives:
    // `unclassified` for 0, 0 for 5, else whether it is at least `minimum`.
    int IsWeightClassAtLeast(const physBODY_LINK* link, int minimum, int unclassified) override;
    // Nothing without a body, an owner entity, a node of the body or a
    // destructible property.
    void OnBodyBreak(const physBODY* body) override;
    bool UsesDataArchives() override;
    // gsCurrentLevelName's text, bound to cdtGetStat.
    void BindLevelName() override;
    // Enables every pair, then disables 24 with 24 and 5 and 29 each with
    // layers 1 to 31.
    void SetupCollisionLayers() override;
    bool SkipWakeOnRemove(const physBODY* body) override;
    void DispatchCollisionEvent(physCOLLISION_EVENT* event) override;
};
