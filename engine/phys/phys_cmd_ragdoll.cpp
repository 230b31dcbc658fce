// The ragdoll operations: one operation class that calls the ragdoll, and
// the posters that fill it.

#include "engine/phys/phys_cmd_ragdoll.h"

#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_system.h"

namespace {

// Calls call (ragdoll) when applied to its live ragdoll.
template <class CALL>
class physCMD_RAGDOLL_CALL : public physCMD {
public:
    explicit physCMD_RAGDOLL_CALL(CALL call) : m_call(call) {}
    // The cast has no run-time check. It holds because SubmitToRagdoll, which creates these
    // operations, submits them against a physRAGDOLL_BASE and nothing else.
    void ApplyToTarget(physCMD_TARGET* target) override { m_call(*static_cast<physRAGDOLL_BASE*>(target)); }

private:
    CALL m_call;
};

// Holds the null test for the posters, so they can pass their pointer on unchecked. The callable
// is stored by value in the operation, which keeps the captured arguments alive until it is
// applied.
template <class CALL>
void SubmitToRagdoll(physRAGDOLL_BASE* ragdoll, CALL call)
{
    if (ragdoll)
        physCMD::SubmitToTarget(ragdoll, new physCMD_RAGDOLL_CALL<CALL>(call));
}

}   // namespace

void physCmdRagdollTwist(physRAGDOLL_BASE* ragdoll, const m3dV& twist)
{
    SubmitToRagdoll(ragdoll, [twist](physRAGDOLL_BASE& r) { r.Twist(twist); });
}

void physCmdRagdollImpulse(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& impulse)
{
    // The null test must stand first, as the bone count is read through the pointer. The range is
    // judged at the call: with 15 bones, 0 to 14 go on while -1 and 15 submit nothing.
    if (!ragdoll || bone < 0 || bone >= ragdoll->GetBoneCount())
        return;
    SubmitToRagdoll(ragdoll, [bone, impulse](physRAGDOLL_BASE& r) { r.ImpulseAtBone(bone, impulse); });
}

void physCmdRagdollActivate(physRAGDOLL_BASE* ragdoll)
{
    SubmitToRagdoll(ragdoll, [](physRAGDOLL_BASE& r) { r.SetActive(true); });
}

void physCmdRagdollJointFriction(physRAGDOLL_BASE* ragdoll, float value)
{
    SubmitToRagdoll(ragdoll, [value](physRAGDOLL_BASE& r) { r.SetJointFriction(value); });
}

void physCmdRagdollBoneVelocities(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& linear, const m3dV& angular)
{
    SubmitToRagdoll(ragdoll,
                    [bone, linear, angular](physRAGDOLL_BASE& r) { r.SetBoneVelocities(bone, linear, angular); });
}

void physCmdRagdollBoneLinearVelocity(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& linear)
{
    SubmitToRagdoll(ragdoll, [bone, linear](physRAGDOLL_BASE& r) { r.SetBoneLinearVelocity(bone, linear); });
}

void physCmdRagdollGravityFactor(physRAGDOLL_BASE* ragdoll, float factor)
{
    SubmitToRagdoll(ragdoll, [factor](physRAGDOLL_BASE& r) { r.SetGravityFactor(factor); });
}

void physCmdRagdollUpdateFilters(physRAGDOLL_BASE* ragdoll)
{
    SubmitToRagdoll(ragdoll, [](physRAGDOLL_BASE& r) {
        for (int32_t i = 0; i < r.GetBoneCount(); ++i)
            r.UpdateBoneFilter(i);
    });
}

void physCmdRagdollQuality(physRAGDOLL_BASE* ragdoll, bool bullet)
{
    SubmitToRagdoll(ragdoll, [bullet](physRAGDOLL_BASE& r) {
        if (bullet)
            r.SetBulletQuality();
        else
            r.SetMovingQuality();
    });
}

void physCmdRagdollMark(physRAGDOLL_BASE* ragdoll)
{
    SubmitToRagdoll(ragdoll, [](physRAGDOLL_BASE& r) { r.Mark(); });
}

void physCmdRagdollMatchAnimation(physRAGDOLL_BASE* ragdoll)
{
    SubmitToRagdoll(ragdoll, [](physRAGDOLL_BASE& r) {
        // Asked on application, since the ragdoll may have entered or left the world after the
        // call.
        if (!r.IsInWorld())
            return;
        // The order matters from here on: the bones are keyframed before the pose is taken over,
        // and the mode and keyframing are switched back only after MatchAnimation. The ragdoll
        // must not be left in the keyframed state, so a new early return between these calls would
        // have to restore it.
        r.SetMode(1, 0);
        r.SetAllBonesKeyframed(true);
        // The refresh comes before MatchAnimation so that the bodies take the current pose and not
        // the one from the last update. Without an instance only this refresh is skipped.
        if (objINSTANCE* instance = r.GetInstance())
            instance->Update(2);
        r.MatchAnimation();
        r.SetMode(0, 0);
        r.SetAllBonesKeyframed(false);
        r.ReleaseAll();
    });
}

void physCmdRagdollPinChain(physRAGDOLL_BASE* ragdoll, int32_t bone)
{
    SubmitToRagdoll(ragdoll, [bone](physRAGDOLL_BASE& r) { r.PinChain(bone); });
}

void physCmdInstanceGravityFactor(objINSTANCE* instance, float factor)
{
    if (!instance)
        return;
    // The ragdoll takes precedence; when there is one, the body set is not looked at, even if the
    // instance has both.
    if (physRAGDOLL_BASE* ragdoll = physGetRagdoll(instance)) {
        physCmdRagdollGravityFactor(ragdoll, factor);
        return;
    }
    // These lookups run during the call itself, on the caller's thread; only the change of the
    // factor is handed to an operation. A set without bodies ends here like a missing set.
    const physBODY_SET* set = physGetBodySet(instance);
    if (const physBODY* body = set ? set->At(0) : nullptr)
        physCmdSetGravityFactor(body->GetMirror(), factor);
}

// ---------------------------------------------------------------------------
// Step operations

physRAGDOLL_STEP_CMD::physRAGDOLL_STEP_CMD(physRAGDOLL_BASE* ragdoll) : m_ragdoll(ragdoll) {}

// Virtual because operations are deleted through this base type, as SubmitStep does; the members
// of the derived step classes are destroyed that way too.
physRAGDOLL_STEP_CMD::~physRAGDOLL_STEP_CMD() { Destroy(); }

physRAGDOLL_BASE* physRAGDOLL_STEP_CMD::GetRagdoll() const { return m_ragdoll.Get(); }

// Takes ownership of op in every case, so a caller must not use or delete the pointer afterwards.
// It may already be gone on return when there is no physics system.
void physRAGDOLL_STEP_CMD::SubmitStep(physRAGDOLL_STEP_CMD* op)
{
    if (!op)
        return;
    physSYSTEM* system = physGetSystem();
    if (!system) {
        delete op;
        return;
    }
    // The second argument is sampled now and selects between the coming step and the one after the
    // next pending pass; a later change of that state does not move an operation already queued.
    system->GetOperations().QueueRagdollStep(op, system->MayTouchDirectly());
}

// The ragdoll is looked up anew in each substep, so if it dies between two of them the remaining
// ones do nothing. The force stays constant over the step, and dt tells the ragdoll how long each
// share lasts.
void physRAGDOLL_STEP_FORCE::Execute(float dt)
{
    if (physRAGDOLL_BASE* ragdoll = GetRagdoll())
        ragdoll->ApplyBoneForce(m_bone, m_force, dt);
}

// The target is the same in every substep; nothing is interpolated here, so the approach to it is
// left to KeyframeBone with the drive settings and dt.
void physRAGDOLL_STEP_KEYFRAME::Execute(float dt)
{
    if (physRAGDOLL_BASE* ragdoll = GetRagdoll())
        ragdoll->KeyframeBone(m_bone, m_target, m_drive, dt);
}

void physRAGDOLL_STEP_STEER::Execute(float dt)
{
    if (physRAGDOLL_BASE* ragdoll = GetRagdoll())
        ragdoll->SteerTo(m_target, m_strength, dt);
}

void physStepForce(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& force)
{
    if (ragdoll)
        physRAGDOLL_STEP_CMD::SubmitStep(new physRAGDOLL_STEP_FORCE(ragdoll, bone, force));
}

// Matrix and settings arrive by reference but are stored as members of the operation, so the
// caller's objects need not outlive the call.
void physStepKeyframe(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dMATR& target,
                      const physKEYFRAME_SETTINGS& drive)
{
    if (ragdoll)
        physRAGDOLL_STEP_CMD::SubmitStep(new physRAGDOLL_STEP_KEYFRAME(ragdoll, bone, target, drive));
}

// Steers the ragdoll as a whole, hence no bone index. The operation lasts for one step, so lasting
// steering needs a new call for each step.
void physStepSteer(physRAGDOLL_BASE* ragdoll, const m3dMATR& target, float strength)
{
    if (ragdoll)
        physRAGDOLL_STEP_CMD::SubmitStep(new physRAGDOLL_STEP_STEER(ragdoll, target, strength));
}
