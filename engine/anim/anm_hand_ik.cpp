// Two-bone hand IK.
#include "engine/anim/anm_hand_ik.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr float kEndSlack = 1e-6f;
constexpr float kFullWeight = 0.999999f;
constexpr float kMinBone = 1e-5f;
constexpr uint32_t kMarked = 1u << 14;

m3dV Position(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
void SetPosition(m3dMATR& m, const m3dV& p)
{
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
}
m3dV WorldPosition(const m3dOBJECT& node) { return Position(node.GetWorld()); }
bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

m3dMATR InstanceMatrix(objINSTANCE* instance)
{
    m3dMATR m;
    m.SetIdentity();
    if (instance)
        instance->GetMatrix(m, true);
    return m;
}

// Turns the node about a world axis by degrees (nothing for no axis).
void Turn(m3dOBJECT& node, const m3dV& axis, float degrees)
{
    m3dV unit = axis;
    if (std::fabs(degrees) > 1e-6f && unit.Normalize())
        node.RotateAroundAxis(degrees, unit);
}

void Refresh(m3dOBJECT& root, objINSTANCE* instance) { root.UpdateSubtree(instance); }

// The three bones' world matrices, parents first.
void RefreshChain(const animLIMB_CHAIN& chain, objINSTANCE* instance)
{
    chain.root->UpdateWorldMatrix(nullptr, instance);
    chain.middle->UpdateWorldMatrix(nullptr, instance);
    chain.end->UpdateWorldMatrix(nullptr, instance);
}

bool IsValidReference(const gsOBJ_PATH& target) { return !target.HasWeakOwner() || target.IsInstanceAlive(); }

}   // namespace

bool animSolveTwoBone(animLIMB_APPLY& context, objINSTANCE* instance, const animLIMB_CHAIN& chain)
{
    if (!chain.root || !chain.middle || !chain.end)
        return false;
    const m3dV R = WorldPosition(*chain.root);
    const m3dV K = WorldPosition(*chain.middle);
    const m3dV E = WorldPosition(*chain.end);
    const m3dV T = Position(context.target);
    const float upper = (K - R).Length();
    const float lower = (E - K).Length();
    if (upper < kMinBone || lower < kMinBone || !Finite(T) || !Finite(R))
        return false;
    const float reach = (T - R).LengthSq();
    const float cosine = std::clamp((upper * upper + lower * lower - reach) / (2.0f * upper * lower), -1.0f, 1.0f);
    const m3dV toRoot = R - K;
    const m3dV toEnd = E - K;
    const float bend = m3dV::AngleDeg(toRoot, toEnd);
    m3dV axis = m3dV::Cross(toRoot, toEnd);
    if (!axis.Normalize()) {
        // A straight limb: bend it in any plane through it.
        axis = m3dV::Cross(toRoot, m3dV{0.0f, 0.0f, 1.0f});
        if (!axis.Normalize())
            axis = m3dV::Cross(toRoot, m3dV{1.0f, 0.0f, 0.0f});
    }
    Turn(*chain.middle, axis, std::acos(cosine) * 57.295776f - bend);
    RefreshChain(chain, instance);

    // The root turns the hand onto the target.
    const m3dV reached = WorldPosition(*chain.end) - R;
    const m3dV wanted = T - R;
    Turn(*chain.root, m3dV::Cross(reached, wanted), m3dV::AngleDeg(reached, wanted));
    RefreshChain(chain, instance);

    // The hand takes the target's orientation in the forearm's frame.
    m3dMATR local;
    m3dMATR::MulInverse(context.target, chain.middle->GetWorld(), local);
    local.RemoveScale();
    const m3dMATR& current = chain.end->GetLocal();
    if (context.weight < kFullWeight) {
        m3dQUAT from, to, mixed;
        from.SetFromMatrix(current);
        to.SetFromMatrix(local);
        m3dQUAT::Slerp(from, to, std::max(context.weight, 0.0f), mixed);
        mixed.ToMatrix3(local);
    }
    SetPosition(local, Position(current));
    if (!(chain.end->flags & animLIMB_KEEP_END))
        chain.end->AllocLocalMatrix() = local;
    Refresh(*chain.root, instance);
    return true;
}

// --- the limb -------------------------------------------------------------------------------

animLIMB_IK::animLIMB_IK(m3dOBJECT* root, const char* endName, float blendDuration) : m_blendDuration(blendDuration)
{
    m_chain.end = root ? m3dOBJECT::FindByName(root, endName) : nullptr;
    m_chain.middle = m_chain.end ? m_chain.end->parent : nullptr;
    m_chain.root = m_chain.middle ? m_chain.middle->parent : nullptr;
}

void animLIMB_IK::SetTargetRef(const gsOBJ_PATH& target, objINSTANCE* own)
{
    objINSTANCE_LOCK lock(own);
    m_target = target;
    m_targetBone = own && target.GetInstance() == own ? target.GetNode() : nullptr;
    if (IsValidReference(target))
        m_flags |= animLIMB_ENABLED;
}

void animLIMB_IK::ClearTarget(objINSTANCE* own)
{
    objINSTANCE_LOCK lock(own);
    m_targetBone = nullptr;
    m_target.Reset();
    m_flags = 0;
}

bool animLIMB_IK::IsTargetMarked() const
{
    if (!IsValidReference(m_target) || !m_target.GetInstance())
        return false;
    return (m_target.GetInstance()->GetFlags() & kMarked) != 0;
}

bool animLIMB_IK::GetTargetMatrix(m3dMATR& out) { return m_target.GetMatrix(out); }

m3dV animLIMB_IK::EndInObjectSpace(objINSTANCE* instance) const
{
    if (!m_chain.end)
        return {0.0f, 0.0f, 0.0f};
    m3dMATR inverse;
    if (!InstanceMatrix(instance).Invert(inverse))
        inverse.SetIdentity();
    m3dV p = WorldPosition(*m_chain.end);
    inverse.TransformPoint(p);
    return p;
}

bool animLIMB_IK::StartBlendIn(objINSTANCE* instance, bool instant)
{
    if (!(m_flags & animLIMB_ENABLED))
        return false;
    if (instant) {
        m_flags &= ~(animLIMB_BLEND_IN | animLIMB_BLEND_OUT);
        m_blendTime = m_blendDuration;
        m_flags |= animLIMB_ACTIVE;
        return true;
    }
    m_flags &= ~animLIMB_BLEND_OUT;
    if (!(m_flags & animLIMB_ACTIVE)) {
        m_start = EndInObjectSpace(instance);
        m_blendTime = 0.0f;
        m_flags |= animLIMB_ACTIVE | animLIMB_BLEND_IN;
    }
    return true;
}

void animLIMB_IK::StartBlendOut(objINSTANCE* instance, bool instant)
{
    if (!(m_flags & animLIMB_ENABLED) || !(m_flags & animLIMB_ACTIVE))
        return;
    if (instant) {
        m_flags &= ~(animLIMB_ACTIVE | animLIMB_BLEND_IN | animLIMB_BLEND_OUT);
        return;
    }
    if (m_flags & animLIMB_BLEND_OUT)
        return;
    if (!(m_flags & animLIMB_BLEND_IN)) {
        m_blendTime = 0.0f;
        m_start = EndInObjectSpace(instance);
    }
    m_flags = (m_flags & ~animLIMB_BLEND_IN) | animLIMB_BLEND_OUT;
}

void animLIMB_IK::Apply(animLIMB_APPLY& context)
{
    if (!(m_flags & animLIMB_ACTIVE))
        return;
    const m3dMATR M = InstanceMatrix(context.instance);
    m3dV P = Position(context.target);
    const bool out = (m_flags & animLIMB_BLEND_OUT) != 0;
    const bool in = (m_flags & animLIMB_BLEND_IN) != 0;
    if (out && m_chain.end)
        P = WorldPosition(*m_chain.end);
    float t = m_blendTime;
    if (in || out) {
        t = std::clamp(m_blendTime + context.dt, 0.0f, m_blendDuration);
        m_blendTime = t;
        const float e = m3dRemapClamped(0.0f, 1.0f, 0.0f, m_blendDuration, t);
        m3dV start = m_start;
        M.TransformPoint(start);
        P = start * (1.0f - e) + P * e;
    }
    m3dMATR inverse;
    if (M.Invert(inverse)) {
        m_start = P;
        inverse.TransformPoint(m_start);
    }
    if (out)
        context.weight = m3dRemapClamped(1.0f, 0.0f, 0.0f, m_blendDuration, t);
    else if (in)
        context.weight = m3dRemapClamped(0.0f, 1.0f, 0.0f, m_blendDuration, t);
    if ((in || out) && t > m_blendDuration - kEndSlack) {
        if (out) {
            m_flags &= ~(animLIMB_ACTIVE | animLIMB_BLEND_IN | animLIMB_BLEND_OUT);
            return;
        }
        m_flags &= ~(animLIMB_BLEND_IN | animLIMB_BLEND_OUT);
    }
    SetPosition(context.target, P);
    if (!animSolveTwoBone(context, context.instance, m_chain))
        m_flags = 0;   // a limb that cannot be solved stays disabled
}

void animLIMB_IK::Update(animLIMB_APPLY& context)
{
    if (m_targetBone) {
        m_targetBone->UpdateWorldMatrix();
        context.target = m_targetBone->GetWorld();
    }
    if (context.on)
        StartBlendIn(context.instance, false);
    else
        StartBlendOut(context.instance, false);
    Apply(context);
    if (m_targetBone && !context.skipRefresh && m_chain.root)
        Refresh(*m_chain.root, context.instance);
}

// --- the pair -------------------------------------------------------------------------------

animHAND_IK_PAIR::animHAND_IK_PAIR(m3dOBJECT* root)
    : left(root, "HANDL", kBlendDuration), right(root, "HANDR", kBlendDuration)
{
}

void animHAND_IK_PAIR::SetRightTarget(const gsOBJ_PATH& target, objINSTANCE* own)
{
    if (target.GetKind() == gsOBJ_PATH::KIND_NONE || !IsValidReference(target))
        return;
    right.ClearTarget(own);
    right.SetTargetRef(target, own);
}

void animHAND_IK_PAIR::Update(const m3dMATR& leftTarget, const m3dMATR& rightTarget, objINSTANCE* instance, bool on,
                              float dt)
{
    animLIMB_IK* limbs[2] = {&left, &right};
    const m3dMATR* targets[2] = {&leftTarget, &rightTarget};
    for (int i = 0; i < 2; ++i) {
        if (!(limbs[i]->GetFlags() & animLIMB_ENABLED))
            continue;
        animLIMB_APPLY context;
        context.target = *targets[i];
        context.on = on;
        context.dt = dt;
        context.instance = instance;
        limbs[i]->Update(context);
    }
}
