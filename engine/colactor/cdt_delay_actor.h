// cdtDELAY_ACTOR: the managed object that holds the collision world
// (cdtDELAY_WORLD, col/cdt_delay.h) for the whole run. The level services
// create it once during start-up, and it points the global world
// (cdtGetWorld) at its world.
//
// It lives in the library engine_colactor, above the actors; the collision
// services below them (engine_col) know nothing of it.
#pragma once

#include "engine/actor/ia_object.h"
#include "engine/col/cdt_delay.h"

// The managed object that owns the world; update priority 111. It listens
// to messages 4, 1000 and 1013. Once a level (from message 1013 to the
// next), in the first update that finds floor below the camera, it reports
// on the diagnostic output the scene's templates that carry collision
// shapes and what a ray straight down from the camera meets through the
// collision world (the physics-side world and the instances):
//   collision: templates with collision shapes: crate 8, lamp 1
//   collision: a ray down from the camera at (0, 3, -6) meets the static world at 3.00
// Each update first runs the lighting samples' queued light-set
// refreshes (objRunLightSetRefreshes), whose tests are collision queries;
// the queue goes with the actor. It does nothing else with any message.
class cdtDELAY_ACTOR : public iaOBJECT {
public:
    static constexpr int32_t UPDATE_PRIORITY = 111;

    explicit cdtDELAY_ACTOR(cdtCONTEXT* context);
    // Clears the actor and world pointers that still name it (the actor
    // manager's RemoveAll deletes it without Destroy).
    ~cdtDELAY_ACTOR() override;

    // Builds the actor and its world over the context, registers it as a
    // listener, starts it with the actor manager and points the global world
    // at its world. Called once during start-up; a second call returns the
    // existing actor. Null when the manager refuses the start.
    static cdtDELAY_ACTOR* Create(cdtCONTEXT* context);
    // Asks the actor manager to remove the actor (destroyed at its next
    // Purge) and clears the global world pointer. Shut-down calls it before
    // the actor manager removes every object.
    static void Destroy();
    // The actor made by Create, or null.
    static cdtDELAY_ACTOR* Get();

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void PostMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    cdtDELAY_WORLD& GetWorld() { return m_world; }

private:
    // The report above, when a level runs and it is not made yet.
    void ReportLevelCollision();

    cdtDELAY_WORLD m_world;
    bool m_levelReported = false;
};
