// The physics operations on one body and their creators.
//
// Each creator builds its operation and submits it to the body's mirror
// (physCMD::SubmitToBody): applied at once while physics objects may be
// touched directly, else at the next post-step pass. Applied, each calls
// the body's proxy (phys_body_proxy.h); a body without a proxy, or whose
// kit body is absent, or that died meanwhile, is left alone (the maximum
// speeds and the velocity limit need no proxy). A null mirror submits
// nothing.
//
// The step operations act on the body in every substep of one step
// (physSTEP_CMD::SubmitStep).
//
// Any thread for the creators; the step operations on the main thread.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class physBODY;
class physBODY_MIRROR;
class physBODY_SET;
struct physKEYFRAME_SETTINGS;

// The physics system's object events of the motion changes.
enum : int32_t { physEVENT_MADE_KEYFRAMED = 1032, physEVENT_MOTION_CHANGED = 1033 };

void physCmdActivate(physBODY_MIRROR* mirror);
void physCmdDeactivate(physBODY_MIRROR* mirror);
// Impulse and point in the body's own frame: applied in the frame the body
// has then, so a body that turns meanwhile takes them turned with it.
void physCmdPointImpulse(physBODY_MIRROR* mirror, const m3dV& localImpulse, const m3dV& localPoint);
void physCmdLinearImpulse(physBODY_MIRROR* mirror, const m3dV& impulse);
void physCmdSpin(physBODY_MIRROR* mirror, const m3dV& spin, bool random);
void physCmdSetLinearVelocity(physBODY_MIRROR* mirror, const m3dV& velocity);
void physCmdSetAngularVelocity(physBODY_MIRROR* mirror, const m3dV& velocity);
void physCmdSetLinearDamping(physBODY_MIRROR* mirror, float damping);
void physCmdSetAngularDamping(physBODY_MIRROR* mirror, float damping);
void physCmdSetTransform(physBODY_MIRROR* mirror, const m3dMATR& transform);
void physCmdSetGravityFactor(physBODY_MIRROR* mirror, float factor);
void physCmdUpdateFilter(physBODY_MIRROR* mirror);
// Each then tells the physics system (OnObjectEvent): made keyframed 1032,
// the other two 1033.
void physCmdMakeFixed(physBODY_MIRROR* mirror);
void physCmdMakeKeyframed(physBODY_MIRROR* mirror);
void physCmdRestoreMotion(physBODY_MIRROR* mirror);
// Pins a rigid body to the world by a ball-and-socket constraint at its
// centre of mass (nothing when it is pinned already, or not a rigid body);
// unpinning destroys that constraint (nothing when unpinned).
void physCmdPin(physBODY_MIRROR* mirror);
void physCmdUnpin(physBODY_MIRROR* mirror);
void physCmdFreezeMass(physBODY_MIRROR* mirror);
void physCmdRestoreMass(physBODY_MIRROR* mirror);
void physCmdSetQuality(physBODY_MIRROR* mirror, int32_t kind);
void physCmdSetInertiaDiagonal(physBODY_MIRROR* mirror, float a, float b, float c);
void physCmdSetInertia(physBODY_MIRROR* mirror, const m3dMATR3& inertia);
// The floating set-up (true) or clean-up (false) of the body's proxy.
void physCmdSetFloating(physBODY_MIRROR* mirror, bool floating);
// The body's freeze step (physBODY::Freeze) with the flag, then the
// physics system's object event 1033.
void physCmdFreeze(physBODY_MIRROR* mirror, bool frozen);
// Maximum angular speed 0.01, maximum linear speed 25.
void physCmdSetLowMaxSpeeds(physBODY_MIRROR* mirror);
void physCmdSetDamageMultiplier(physBODY_MIRROR* mirror, float multiplier);
// The body's LimitVelocities with the three values.
void physCmdLimitVelocities(physBODY_MIRROR* mirror, float maxLinear, float maxAngular, float minUp);
// A breakable body's contact-impulse limit: non-zero switches it off (no
// contact breaks the body), 0 back on; nothing for other bodies.
void physCmdSetImpulseLimit(physBODY_MIRROR* mirror, int32_t value);
// A hit of the body set on this body (physBODY_SET::ApplyHit), the set held
// weakly: nothing once it is gone. An explosion's hit has no direction.
void physCmdHit(physBODY_MIRROR* mirror, physBODY_SET* set, bool explosion, bool noSpin, const m3dV& direction);

// Step operations: the force over each substep; the drive to the body's
// target transform; the keyframe to the transform with the settings.
void physStepForce(physBODY* body, const m3dV& force);
void physStepDriveToTarget(physBODY* body);
void physStepKeyframe(physBODY* body, const m3dMATR& target, const physKEYFRAME_SETTINGS& settings);
