/*
 * Keeps the world to one step per frame and runs the post-step work after it. A file-level flag
 * guards the step, while the physics system's own pending and stepping flags tell
 * physPostProcessFrame how much work is left. physBeginFrame must run each frame, or no later step
 * happens.
 */
#include "engine/physactor/phys_frame.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/physkit/phys_system.h"

namespace {
bool gSteppedThisFrame = false;
}   // namespace

void physBeginFrame() { gSteppedThisFrame = false; }

bool physSteppedThisFrame() { return gSteppedThisFrame; }

void physStepOnce(float frameTime)
{
    if (gSteppedThisFrame)
        return;
    // Set before the pause test, so physSteppedThisFrame is also true in a paused frame where the
    // world did not move.
    gSteppedThisFrame = true;
    if (gsFRAME_STATE::TestMode(gsMODE_PAUSE))
        return;
    if (physSYSTEM* physics = physGetSystem())
        physics->Step(frameTime);
}

void physPostStepFrame()
{
    physSYSTEM* physics = physGetSystem();
    if (!physics)
        return;
    // Marks the work as run, which makes physPostProcessFrame take its short branch.
    physics->SetPostStepPending(1);
    const float frameTime = gsFRAME_STATE::GetFrameTime();
    physMEQ_LOCK lock;
    // The step's collision events go out before PostStep, and any that
    // PostStep and PostStepSync left after them.
    physics->RunPendingPass();
    physics->DeliverCollisionEvents();
    physics->PostStep(frameTime);
    physics->PostStepSync(frameTime);
    physics->DeliverCollisionEvents();
    physics->RunFinalPass();
}

void physPostProcessFrame()
{
    physSYSTEM* physics = physGetSystem();
    if (!physics)
        return;
    if (physics->GetPostStepPendingFlag()) {
        physMEQ_LOCK lock;
        physics->PostStep(gsFRAME_STATE::GetFrameTime());
        physics->RunFinalPass();
    } else if (physics->GetSteppingFlag()) {
        physPostStepFrame();
    }
    // Cleared last, because both tests above read these flags.
    physics->ClearSteppingFlags();
}
