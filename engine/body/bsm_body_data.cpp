/*
 * Gives the motion block its starting values and puts a body under a new gravity, turning its
 * target up to match.
 */
#include "engine/body/bsm_body_data.h"

void bfsmMOVE_BLOCK::Init()
{
    const m3dV zero{0.0f, 0.0f, 0.0f};
    const m3dV up{0.0f, 1.0f, 0.0f};
    bankSpeed = configuredSpeed = limit = 0.0f;
    keptVelocity = zero;
    rootScale = 1.0f;
    goalTolerance = bankFactor = approachRate = 0.0f;
    turnScale = 1.0f;
    integrationScale = 1.0f;
    rootVelocity = zero;
    maxSpeed = damping = 0.0f;
    speedAccumulator = angularAccumulator = carriedVelocity = accelAccumulator = driveAcceleration = zero;
    targetUp = goalPosition = targetForward = zero;
    referenceDirection = up;
    bankResult = up;
    flags2 = 0;
    flags3 = 0;
    frameTime = 0.0f;
    motionFlags = 0;
    move = zero;
    // The local `up` hides the member of that name, so the member is reached through `this`.
    this->up = up;
    forward = {0.0f, 0.0f, 1.0f};
    position = zero;
    movementScale = 0.0f;
    stopDistance = 0.0f;
    jumpRequest = false;
    gravity = {0.0f, -9.81f, 0.0f};
}

void bfsmApplyGravity(bfsmMOVE_BLOCK& block, const m3dV& gravity)
{
    if (!gravity.IsFinite())
        return;
    block.gravity = gravity;
    m3dV up = gravity * -1.0f;
    // Gravity (0, -9.81, 0) gives the target up (0, 1, 0); zero gravity is still stored but leaves
    // the old target up.
    if (up.Normalize())
        block.targetUp = up;
}
