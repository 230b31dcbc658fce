// Physics operations on a ragdoll: each carries its arguments and, once
// applied, calls one operation of the ragdoll (phys_ragdoll_base.h). The
// posters submit them against the ragdoll (physCMD::SubmitToTarget):
// applied at once while physics objects may be touched directly, queued
// for the calling thread's next post-step pass otherwise. An operation
// whose ragdoll died first is deleted unapplied. A null ragdoll submits
// nothing.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physkit/phys_body_proxy.h"

class objINSTANCE;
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

// The gravity factor of what an instance's bodies are: its ragdoll's (the
// one the instance points at), else the first body of its body set;
// nothing for an instance with neither.
void physCmdInstanceGravityFactor(objINSTANCE* instance, float factor);

// A step operation on a ragdoll: executed in every substep of the next
// physics step with the substep length, then deleted. It holds its ragdoll
// weakly and does nothing once the ragdoll is gone.
class physRAGDOLL_STEP_CMD : public dsWEAK_TARGET {
public:
    explicit physRAGDOLL_STEP_CMD(physRAGDOLL_BASE* ragdoll);
    physRAGDOLL_STEP_CMD(const physRAGDOLL_STEP_CMD&) = delete;
    physRAGDOLL_STEP_CMD& operator=(const physRAGDOLL_STEP_CMD&) = delete;
    virtual ~physRAGDOLL_STEP_CMD();

    // The live ragdoll; null once it is gone.
    physRAGDOLL_BASE* GetRagdoll() const;
    // One substep of length dt.
    virtual void Execute(float dt) = 0;

    // Into the coming step while physics objects may be touched directly,
    // else into the step after the next pending pass. Main thread; without
    // a physics system deleted unexecuted.
    static void SubmitStep(physRAGDOLL_STEP_CMD* op);

private:
    dsWEAK_REF<physRAGDOLL_BASE> m_ragdoll;
};

// ApplyBoneForce (bone, force, dt) in each substep.
class physRAGDOLL_STEP_FORCE : public physRAGDOLL_STEP_CMD {
public:
    physRAGDOLL_STEP_FORCE(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& force)
        : physRAGDOLL_STEP_CMD(ragdoll), m_bone(bone), m_force(force)
    {
    }
    void Execute(float dt) override;

private:
    int32_t m_bone;
    m3dV m_force;
};

// KeyframeBone (bone, target, drive, dt) in each substep.
class physRAGDOLL_STEP_KEYFRAME : public physRAGDOLL_STEP_CMD {
public:
    physRAGDOLL_STEP_KEYFRAME(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dMATR& target,
                              const physKEYFRAME_SETTINGS& drive)
        : physRAGDOLL_STEP_CMD(ragdoll), m_bone(bone), m_target(target), m_drive(drive)
    {
    }
    void Execute(float dt) override;

private:
    int32_t m_bone;
    m3dMATR m_target;
    physKEYFRAME_SETTINGS m_drive;
};

// SteerTo (target, strength, dt) in each substep.
class physRAGDOLL_STEP_STEER : public physRAGDOLL_STEP_CMD {
public:
    physRAGDOLL_STEP_STEER(physRAGDOLL_BASE* ragdoll, const m3dMATR& target, float strength)
        : physRAGDOLL_STEP_CMD(ragdoll), m_target(target), m_strength(strength)
    {
    }
    void Execute(float dt) override;

private:
    m3dMATR m_target;
    float m_strength;
};

// The step operations' posters; a null ragdoll submits nothing.
void physStepForce(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& force);
void physStepKeyframe(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dMATR& target,
                      const physKEYFRAME_SETTINGS& drive);
void physStepSteer(physRAGDOLL_BASE* ragdoll, const m3dMATR& target, float strength);
