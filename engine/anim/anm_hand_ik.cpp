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
// sin(1e-6 degrees / 2): a smaller turn is none.
constexpr float kMinTurnSine = 8.7e-9f;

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

m3dV Row(const m3dMATR& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Whether the rotation rows of the matrix are orthogonal, of one length and
// not mirrored: a rotation with a uniform scale.
bool IsScaledRotation(const m3dMATR& m)
{
    const m3dV r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2);
    const float l0 = r0.LengthSq();
    const float tolerance = 1e-4f * l0;
    return l0 > 1e-12f && std::fabs(r1.LengthSq() - l0) <= tolerance && std::fabs(r2.LengthSq() - l0) <= tolerance &&
           std::fabs(m3dV::Dot(r0, r1)) <= tolerance && std::fabs(m3dV::Dot(r0, r2)) <= tolerance &&
           std::fabs(m3dV::Dot(r1, r2)) <= tolerance && m3dV::Dot(m3dV::Cross(r0, r1), r2) > 0.0f;
}

// Turns the node by a unit quaternion whose axis is in world space, about
// its own position, and refreshes its world matrix (nothing for a turn of
// at most 1e-6 degrees or without an axis). Under a parent whose rotation
// is a rotation with a uniform scale (or with no base at all), the turn is
// taken in the parent's frame (the axis in its rows) and applied to the
// local rotation alone; any other node turns through RotateAroundAxis.
void Turn(m3dOBJECT& node, const m3dQUAT& turn, objINSTANCE* instance)
{
    m3dV axis{turn.x, turn.y, turn.z};
    const float sine = axis.Length();
    if (sine <= kMinTurnSine || !std::isfinite(sine))
        return;
    const m3dOBJECT* parent = node.parent;
    // A node without parent and instance has no base: its local matrix is
    // its world one.
    const bool noBase = !parent && !instance && !node.instance;
    if ((!parent && !noBase) || (node.flags & (m3dOBJ_SKIN | m3dOBJ_PARENT_MATRIX)) ||
        (parent && !IsScaledRotation(parent->GetWorld()))) {
        const float degrees = 2.0f * std::atan2(sine, turn.w) * 57.295776f;
        node.RotateAroundAxis(degrees, axis * (1.0f / sine));
        node.UpdateWorldMatrix(nullptr, instance);
        return;
    }
    m3dQUAT local = turn;
    if (parent) {
        const m3dMATR& base = parent->GetWorld();
        const float scale = 1.0f / Row(base, 0).Length();
        local.x = m3dV::Dot(axis, Row(base, 0)) * scale;
        local.y = m3dV::Dot(axis, Row(base, 1)) * scale;
        local.z = m3dV::Dot(axis, Row(base, 2)) * scale;
    }
    m3dMATR rotation;
    local.ToMatrix(rotation);
    m3dMATR& matrix = node.AllocLocalMatrix();
    const m3dV position = Position(matrix);
    m3dMATR turned;
    m3dMATR::Mul(matrix, rotation, turned);
    SetPosition(turned, position);
    matrix = turned;
    node.MarkMatrixChanged();
    node.UpdateWorldMatrix(parent, instance);
}

// The turn about a unit axis by the angle whose cosine and sine are given
// (the sine's sign says the direction), without trigonometry.
m3dQUAT TurnOf(const m3dV& axis, float cosine, float sine)
{
    const float c = std::clamp(cosine, -1.0f, 1.0f);
    const float halfCos = std::sqrt(std::max(0.0f, 0.5f * (1.0f + c)));
    // sin(a / 2) from sin(a) while cos(a / 2) is large: exact near 0.
    float halfSin = halfCos > 0.5f ? sine / (2.0f * halfCos) : std::sqrt(std::max(0.0f, 0.5f * (1.0f - c)));
    if (halfCos <= 0.5f && sine < 0.0f)
        halfSin = -halfSin;
    return {halfCos, axis.x * halfSin, axis.y * halfSin, axis.z * halfSin};
}

// The shortest turn that carries direction a onto direction b; the identity
// without an axis (either zero, or the two parallel or opposite).
m3dQUAT ArcOf(m3dV a, m3dV b)
{
    if (!a.Normalize() || !b.Normalize())
        return {1.0f, 0.0f, 0.0f, 0.0f};
    const m3dV cross = m3dV::Cross(a, b);
    m3dQUAT q{1.0f + m3dV::Dot(a, b), cross.x, cross.y, cross.z};
    const float length = q.Length();
    if (cross.LengthSq() < 1e-24f || length < 1e-12f)
        return {1.0f, 0.0f, 0.0f, 0.0f};
    const float inverse = 1.0f / length;
    return {q.w * inverse, q.x * inverse, q.y * inverse, q.z * inverse};
}

void Refresh(m3dOBJECT& root, objINSTANCE* instance) { root.UpdateSubtree(instance); }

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
    // The knee's wanted angle (law of cosines) and its angle now, as
    // cosines and sines: the knee turns by their difference.
    const float wantedCos = std::clamp((upper * upper + lower * lower - reach) / (2.0f * upper * lower), -1.0f, 1.0f);
    const m3dV toRoot = R - K;
    const m3dV toEnd = E - K;
    const float nowCos = std::clamp(m3dV::Dot(toRoot, toEnd) / (upper * lower), -1.0f, 1.0f);
    const float wantedSin = std::sqrt(1.0f - wantedCos * wantedCos);
    const float nowSin = std::sqrt(1.0f - nowCos * nowCos);
    m3dV axis = m3dV::Cross(toRoot, toEnd);
    if (!axis.Normalize()) {
        // A straight limb: bend it in any plane through it.
        axis = m3dV::Cross(toRoot, m3dV{0.0f, 0.0f, 1.0f});
        if (!axis.Normalize())
            axis = m3dV::Cross(toRoot, m3dV{1.0f, 0.0f, 0.0f});
    }
    Turn(*chain.middle, TurnOf(axis, wantedCos * nowCos + wantedSin * nowSin, wantedSin * nowCos - wantedCos * nowSin),
         instance);
    chain.end->UpdateWorldMatrix(nullptr, instance);

    // The root turns the hand onto the target.
    Turn(*chain.root, ArcOf(WorldPosition(*chain.end) - R, T - R), instance);
    chain.middle->UpdateWorldMatrix(nullptr, instance);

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
