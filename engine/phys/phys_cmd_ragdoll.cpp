// The ragdoll operations: one operation class that calls the ragdoll, and
// the posters that fill it.

#include "engine/phys/phys_cmd_ragdoll.h"

#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_ragdoll_base.h"

namespace {

// Calls call (ragdoll) when applied to its live ragdoll.
template <class CALL>
class physCMD_RAGDOLL_CALL : public physCMD {
public:
    explicit physCMD_RAGDOLL_CALL(CALL call) : m_call(call) {}
    void ApplyToTarget(physCMD_TARGET* target) override { m_call(*static_cast<physRAGDOLL_BASE*>(target)); }

private:
    CALL m_call;
};

template <class CALL>
void Submit(physRAGDOLL_BASE* ragdoll, CALL call)
{
    if (ragdoll)
        physCMD::SubmitToTarget(ragdoll, new physCMD_RAGDOLL_CALL<CALL>(call));
}

}   // namespace

void physCmdRagdollTwist(physRAGDOLL_BASE* ragdoll, const m3dV& twist)
{
    Submit(ragdoll, [twist](physRAGDOLL_BASE& r) { r.Twist(twist); });
}

void physCmdRagdollImpulse(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& impulse)
{
    if (!ragdoll || bone < 0 || bone >= ragdoll->GetBoneCount())
        return;
    Submit(ragdoll, [bone, impulse](physRAGDOLL_BASE& r) { r.ImpulseAtBone(bone, impulse); });
}

void physCmdRagdollActivate(physRAGDOLL_BASE* ragdoll)
{
    Submit(ragdoll, [](physRAGDOLL_BASE& r) { r.SetActive(true); });
}

void physCmdRagdollJointFriction(physRAGDOLL_BASE* ragdoll, float value)
{
    Submit(ragdoll, [value](physRAGDOLL_BASE& r) { r.SetJointFriction(value); });
}

void physCmdRagdollBoneVelocities(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& linear, const m3dV& angular)
{
    Submit(ragdoll, [bone, linear, angular](physRAGDOLL_BASE& r) { r.SetBoneVelocities(bone, linear, angular); });
}

void physCmdRagdollBoneLinearVelocity(physRAGDOLL_BASE* ragdoll, int32_t bone, const m3dV& linear)
{
    Submit(ragdoll, [bone, linear](physRAGDOLL_BASE& r) { r.SetBoneLinearVelocity(bone, linear); });
}

void physCmdRagdollGravityFactor(physRAGDOLL_BASE* ragdoll, float factor)
{
    Submit(ragdoll, [factor](physRAGDOLL_BASE& r) { r.SetGravityFactor(factor); });
}

void physCmdRagdollUpdateFilters(physRAGDOLL_BASE* ragdoll)
{
    Submit(ragdoll, [](physRAGDOLL_BASE& r) {
        for (int32_t i = 0; i < r.GetBoneCount(); ++i)
            r.UpdateBoneFilter(i);
    });
}

void physCmdRagdollQuality(physRAGDOLL_BASE* ragdoll, bool bullet)
{
    Submit(ragdoll, [bullet](physRAGDOLL_BASE& r) {
        if (bullet)
            r.SetBulletQuality();
        else
            r.SetMovingQuality();
    });
}

void physCmdRagdollMark(physRAGDOLL_BASE* ragdoll)
{
    Submit(ragdoll, [](physRAGDOLL_BASE& r) { r.Mark(); });
}

void physCmdRagdollMatchAnimation(physRAGDOLL_BASE* ragdoll)
{
    Submit(ragdoll, [](physRAGDOLL_BASE& r) {
        if (!r.IsInWorld())
            return;
        r.SetMode(1, 0);
        r.SetAllBonesKeyframed(true);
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
    Submit(ragdoll, [bone](physRAGDOLL_BASE& r) { r.PinChain(bone); });
}
