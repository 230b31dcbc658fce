// Physics operations on a ragdoll: each carries its arguments and, once
// applied, calls one operation of the ragdoll (phys_ragdoll_base.h). The
// posters submit them against the ragdoll (physCMD::SubmitToTarget):
// applied at once while physics objects may be touched directly, queued
// for the calling thread's next post-step pass otherwise. An operation
// whose ragdoll died first is deleted unapplied. A null ragdoll submits
// nothing.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class physRAGDOLL_BASE;

// Twist (twist).
void physCmdRagdollTwist(physRAGDOLL_BASE* ragdoll, const m3dV& twist);
// ImpulseAtBone (bone, impulse); nothing is submitted for a bone outside
// 0 .. GetBoneCount () - 1.
void physCmdRagdollImpulse(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& impulse);
// SetActive (true).
void physCmdRagdollActivate(physRAGDOLL_BASE* ragdoll);
// SetJointFriction (value).
void physCmdRagdollJointFriction(physRAGDOLL_BASE* ragdoll, float value);
// SetBoneVelocities (bone, linear, angular).
void physCmdRagdollBoneVelocities(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& linear, const m3dV& angular);
// SetBoneLinearVelocity (bone, linear).
void physCmdRagdollBoneLinearVelocity(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& linear);
// SetGravityFactor (factor).
void physCmdRagdollGravityFactor(physRAGDOLL_BASE* ragdoll, float factor);
// UpdateBoneFilter for every bone, the bone count asked again after each.
void physCmdRagdollUpdateFilters(physRAGDOLL_BASE* ragdoll);
// SetBulletQuality when bullet is true, else SetMovingQuality.
void physCmdRagdollQuality(physRAGDOLL_BASE* ragdoll, bool bullet);
// Marks the ragdoll.
void physCmdRagdollMark(physRAGDOLL_BASE* ragdoll);
// When the ragdoll is in the world: the bodies jump to the animated pose
// (keyframed mode, the instance refreshed, MatchAnimation) and are then
// released as dynamic bodies.
void physCmdRagdollMatchAnimation(physRAGDOLL_BASE* ragdoll);
// PinChain (bone).
void physCmdRagdollPinChain(physRAGDOLL_BASE* ragdoll, int32_t bone);
