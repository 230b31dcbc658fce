/*
 * Converts the movement of a model node into an angle and writes that angle back as the node's
 * local rotation. Tick drives everything: the kind's Update changes the value, ApplyValue limits
 * it and rebuilds the matrix, and the resulting world matrix is kept as the start of the next
 * tick's displacement. The rolling kind adds to the value directly, while the steering and height
 * kinds keep a target, renew it only after enough movement and approach it on the ticks between.
 * Bind has to come before Tick, and a changed probe axis has to be set before the tick that should
 * use it.
 */
#include "engine/world/ws_value_ctrl.h"

#include <algorithm>
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"

namespace {

// A circumference is this many radii.
constexpr float kTwoPi = 6.2831855f;
// DIRECTION probes once the node moved this far since the last probe.
constexpr float kDirectionProbeDistance = 0.15f;
// and turns its target by at most this share of the range per probe.
constexpr float kDirectionStepShare = 0.02f;
// HEIGHT probes once the node moved this far.
constexpr float kHeightProbeDistance = 0.01f;
// How fast the value approaches its target: ranges per second x |range|.
constexpr float kApproachRate = 200.0f;
// The ground ray of every HEIGHT controller: the level's static collision.
constexpr uint64_t kGroundTypeMask = (uint64_t(0xC0) << 32) | 0x4000FBFu;

// The index of text in names (exact), 0 when none matches.
template <int N>
int EnumIndex(const dsSTRING& text, const char* const (&names)[N])
{
    for (int i = 0; i < N; ++i)
        if (text == names[i])
            return i;
    return 0;
}

// Row 3 of a matrix holds the translation; rows 0 to 2 hold the axes.
m3dV Position(const m3dMATR& matrix) { return m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }
m3dV Row(const m3dMATR& matrix, int row) { return m3dV{matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

// local expressed in world space through the normalised axis rows of frame.
m3dV ThroughAxes(const m3dMATR& frame, const m3dV& local)
{
    // Normalising the rows drops the node's scale, so the result depends on its orientation only.
    m3dV x = Row(frame, 0);
    m3dV y = Row(frame, 1);
    m3dV z = Row(frame, 2);
    x.Normalize();
    y.Normalize();
    z.Normalize();
    return x * local.x + y * local.y + z * local.z;
}

// v with its part along the unit axis removed.
m3dV Flatten(const m3dV& v, const m3dV& axis) { return v - axis * m3dV::Dot(axis, v); }

// The filter of the HEIGHT ground ray, shared by every controller.
cdtFILTER& GroundFilter()
{
    // Built on the first call and kept until the program ends, so the weak reference handed to the
    // ray query stays valid between ticks.
    static cdtFILTER filter(0x100, 0, kGroundTypeMask);
    return filter;
}

}   // namespace

void wsVALUE_CTRL_PARAMS::Read(const psSECTION& section)
{
    // The position in each list is stored as the enumeration value, so the order must match the
    // enums: "ROT_Y" is found at index 2, which is wsTRANS_ROT_Y.
    static const char* const kTransNames[] = {"UNDEF", "ROT_X", "ROT_Y", "ROT_Z"};
    static const char* const kWrapNames[] = {"NONE", "CLAMP", "CYCLE"};
    section.GetString("ctrlObjName", ctrlObjName);
    dsSTRING text;
    if (section.GetString("transType", text))
        transType = EnumIndex(text, kTransNames);
    if (section.GetString("wrapType", text))
        wrapType = EnumIndex(text, kWrapNames);
    section.GetFloat("valueStart", valueStart);
    section.GetFloat("valueEnd", valueEnd);
    section.GetString("ctrlType", ctrlType);
    section.GetString("refObjName", refObjName);
    section.GetFloat("refAxisX", refAxis.x);
    section.GetFloat("refAxisY", refAxis.y);
    section.GetFloat("refAxisZ", refAxis.z);
    section.GetFloat("radius", radius);
}

bool wsVALUE_CTRL::Bind(const wsVALUE_CTRL_PARAMS* params, m3dOBJECT* model)
{
    m_params = params;
    // Without a record both nodes become null, which also turns Tick and ApplyValue into no-ops.
    m_ctrlNode = params ? m3dOBJECT::FindByName(model, params->ctrlObjName.CStr()) : nullptr;
    m_refNode = params ? m3dOBJECT::FindByName(model, params->refObjName.CStr()) : nullptr;
    if (m_ctrlNode) {
        // The bound local matrix is the rest pose that each later rotation starts from.
        m_boundLocal = m_ctrlNode->GetLocal();
        // Starting from the present placement keeps the first tick from seeing the whole distance
        // from the origin as travel.
        m_lastWorld = m_ctrlNode->GetWorld();
    }
    return true;
}

void wsVALUE_CTRL::Tick(float frameTime)
{
    if (!m_params || !m_ctrlNode)
        return;
    // Only kinds that can do without a reference node get here with none; the other two clear the
    // controlled node when binding fails.
    if (!m_refNode)
        m_refNode = m_ctrlNode;
    Update(frameTime);
    ApplyValue();
    // Read after ApplyValue has refreshed the world matrix, so the next displacement starts from
    // the pose just set.
    m_lastWorld = m_ctrlNode->GetWorld();
}

void wsVALUE_CTRL::ApplyValue()
{
    if (!m_params || !m_ctrlNode)
        return;
    // A record may run backwards, with valueStart above valueEnd, so the bounds are sorted first.
    const float lo = std::min(m_params->valueStart, m_params->valueEnd);
    const float hi = std::max(m_params->valueStart, m_params->valueEnd);
    if (m_params->wrapType == wsWRAP_CYCLE && hi > lo) {
        const float range = hi - lo;
        // For the range 0 to 360, 370 has floor(370 / 360) = 1 range removed and becomes 10; -30
        // has floor -1 and becomes 330.
        m_value -= std::floor((m_value - lo) / range) * range;
        // Rounding may land a value just below lo on hi itself.
        if (m_value >= hi || m_value < lo)
            m_value = lo;
    } else if (m_params->wrapType == wsWRAP_CLAMP) {
        m_value = std::clamp(m_value, lo, hi);
    }
    // Compared after wrapping or clamping, so a value still pinned at a clamp limit counts as
    // unchanged.
    m_unchanged = m_value == m_appliedValue;
    m_appliedValue = m_value;

    m3dMATR rotation;
    switch (m_params->transType) {
    case wsTRANS_ROT_X: rotation.SetRotationXDeg(m_value); break;
    case wsTRANS_ROT_Y: rotation.SetRotationYDeg(m_value); break;
    case wsTRANS_ROT_Z: rotation.SetRotationZDeg(m_value); break;
    default: rotation.SetIdentity(); break;   // no axis: the node keeps its bound matrix
    }
    // The product starts from the bound matrix, not the current one; otherwise each call would add
    // its angle to the previous one. The world matrix is refreshed at once because Tick reads it
    // next.
    m3dMATR::Mul(rotation, m_boundLocal, m_ctrlNode->AllocLocalMatrix());
    m_ctrlNode->UpdateWorldMatrix();
}

void wsVALUE_CTRL::Approach(float target, float frameTime)
{
    const float range = std::fabs(m_params->Range());
    // With a range of 40 and a frame of 0.02 s the share is 200 x 0.02 / 40 = 0.1 of the remaining
    // way. The cap of 1 stops a long frame or a small range from overshooting the target.
    const float share = range > 0.0f ? std::min(1.0f, kApproachRate * frameTime / range) : 1.0f;
    m_value += (target - m_value) * share;
    ApplyValue();
}

bool wsVALUE_CTRL::SpinAxis(const m3dMATR& world, m3dV& out) const
{
    const int type = m_params->transType;
    if (type < wsTRANS_ROT_X || type > wsTRANS_ROT_Z)
        return false;
    out = Row(world, type - wsTRANS_ROT_X);
    return true;
}

void wsVALUE_CTRL_ROTATION::Update(float)
{
    const m3dMATR& world = m_ctrlNode->GetWorld();
    const m3dV displacement = Position(world) - Position(m_lastWorld);
    if (std::fabs(displacement.x) < 1e-6f && std::fabs(displacement.y) < 1e-6f && std::fabs(displacement.z) < 1e-6f)
        return;
    m3dV spin;
    if (!SpinAxis(world, spin))
        return;
    // For a probe axis (0, -1, 0) and a spin axis (1, 0, 0) this gives (0, 0, 1), so travel along
    // +z rolls forwards. Parallel axes give a zero vector, which has no roll direction and ends
    // the update.
    m3dV roll = m3dV::Cross(m_probeAxis, spin);
    // A wheel of no radius has no circumference to roll by.
    if (roll.LengthSq() <= 1e-12f || m_params->radius == 0.0f)
        return;
    roll.Normalize();
    // The dot product keeps only travel along the roll direction: sliding sideways adds nothing
    // and reversing subtracts. With a range of 360 and a radius of 0.5, one unit of travel adds
    // 360 / 3.1416, about 114.6 degrees.
    m_value += m_params->Range() / (m_params->radius * kTwoPi) * m3dV::Dot(roll, displacement);
}

bool wsVALUE_CTRL_DIRECTION::Bind(const wsVALUE_CTRL_PARAMS* params, m3dOBJECT* model)
{
    wsVALUE_CTRL::Bind(params, model);
    if (!m_refNode) {
        // Clearing the controlled node is what makes Tick return early for an unbound controller.
        m_ctrlNode = nullptr;
        return false;
    }
    m_probeMatrix = m_refNode->GetWorld();
    // Target and value start equal, so the node holds still until the first probe.
    m_target = m_value;
    return true;
}

void wsVALUE_CTRL_DIRECTION::Update(float frameTime)
{
    const m3dMATR& world = m_ctrlNode->GetWorld();
    const m3dV moved = Position(world) - Position(m_probeMatrix);
    // The stored matrix moves on only when the distance is reached, so slow travel adds up over
    // several ticks.
    if (moved.Length() >= kDirectionProbeDistance) {
        m_probeMatrix = world;
        m3dV travel = moved * 100.0f;
        m3dV forward = ThroughAxes(m_refNode->GetWorld(), m_params->refAxis);
        m3dV axis;
        // Leaving here keeps the old target and skips this tick's approach; the probe distance has
        // already been restarted.
        if (!SpinAxis(world, axis) || travel.Length() < 1e-6f || forward.Length() < 1e-6f)
            return;
        forward.Normalize();
        travel.Normalize();
        if (!axis.Normalize())
            return;
        const m3dV flatForward = Flatten(forward, axis);
        const m3dV flatTravel = Flatten(travel, axis);
        // A direction almost parallel to the turning axis leaves too little in the turning plane
        // to measure an angle from.
        if (flatForward.LengthSq() <= 1e-4f || flatTravel.LengthSq() <= 1e-4f)
            return;
        // The folding below turns 170 into -10 and -120 into 60.
        float angle = m3dV::SignedAngleDeg(axis, flatForward, flatTravel);
        // Backwards steers as forwards does.
        if (angle > 90.0f)
            angle -= 180.0f;
        else if (angle < -90.0f)
            angle += 180.0f;
        // A range of 60 allows 1.2 degrees per probe. The target is set from the current value, so
        // steps not yet reached do not pile up.
        const float limit = std::fabs(m_params->Range() * kDirectionStepShare);
        m_target = m_value + std::clamp(angle, -limit, limit);
    }
    Approach(m_target, frameTime);
}

bool wsVALUE_CTRL_HEIGHT::Bind(const wsVALUE_CTRL_PARAMS* params, m3dOBJECT* model)
{
    wsVALUE_CTRL::Bind(params, model);
    if (!m_refNode) {
        m_ctrlNode = nullptr;
        return false;
    }
    m_probeMatrix = m_refNode->GetWorld();
    m_target = m_value;
    m_query.refreshInterval = 0.2f;
    return true;
}

void wsVALUE_CTRL_HEIGHT::Update(float frameTime)
{
    const m3dMATR& pivot = m_ctrlNode->GetWorld();
    const m3dV centre = Position(m_refNode->GetWorld());
    const m3dV moved = Position(pivot) - Position(m_probeMatrix);
    if (moved.Length() >= kHeightProbeDistance) {
        m_probeMatrix = pivot;
        const float radius = m_params->radius;
        const m3dV toCentre = centre - Position(pivot);
        m3dV arm = toCentre;
        // Normalize also makes arm a unit vector for the projections below. If pivot and centre
        // coincide, the zero vector makes the normal fail and the probe is skipped.
        m3dV normal = m3dV::Cross(m_probeAxis, arm.Normalize() ? arm : m3dV{0.0f, 0.0f, 0.0f});
        if (normal.Normalize()) {
            // Arm and across span the plane in which the arm swings; across is the direction at
            // right angles to the arm.
            const m3dV across = m3dV::Cross(arm, normal);
            // Only movement within the swing plane and across the probe axis remains, which puts
            // the ray ahead of the wheel by the distance just travelled.
            m3dV shift = Flatten(moved, normal);
            m3dV probe = m_probeAxis;
            if (probe.Normalize())
                shift = Flatten(shift, probe);
            // With a unit probe axis and a radius of 0.5 the ray starts 0.5 before the centre and
            // ends 1.5 beyond it. On a miss that far end serves as the ground point, so the arm
            // swings out towards it.
            const m3dV start = centre - m_probeAxis * radius + shift;
            m3dV end = start + m_probeAxis * (radius * 4.0f);
            entNAME_REF_EX hit;
            cdtQUERY_REC::RunShared(start, end, dsWEAK_REF<cdtFILTER>(&GroundFilter()), hit, 0, &m_query);
            if (hit.result.IsHit())
                end = hit.position;
            const m3dV reach = Flatten(end - centre, normal);
            const float length = reach.Length();
            if (length > 0.01f) {
                const float p = m3dV::Dot(reach, arm);
                const float q = m3dV::Dot(reach, across);
                if (std::fabs(p) < radius && std::fabs(p + toCentre.Length()) >= 1e-6f) {
                    // The bound on p keeps the root real. With radius 0.5, p = 0 and q = 0.4, the
                    // ground lies 0.1 inside the circle and the angle is atan(0.1 / 0.4), about 14
                    // degrees; at q = 0.5 the circle just touches and the angle is 0.
                    float angle = std::atan((std::sqrt(radius * radius - p * p) - q) / length) * 57.295776f;
                    if (m_params->valueEnd < m_params->valueStart)
                        angle = -angle;
                    // The geometry was measured with the node at its current value, so the angle
                    // is a correction to that value.
                    m_target = m_value + angle;
                }
            }
        }
    }
    Approach(m_target, frameTime);
}

std::unique_ptr<wsVALUE_CTRL> wsCreateValueCtrl(const dsSTRING& ctrlType)
{
    if (ctrlType == "HEIGHT")
        return std::make_unique<wsVALUE_CTRL_HEIGHT>();
    if (ctrlType == "ROTATION")
        return std::make_unique<wsVALUE_CTRL_ROTATION>();
    if (ctrlType == "DIRECTION")
        return std::make_unique<wsVALUE_CTRL_DIRECTION>();
    // Unknown text still yields an object, so callers can use the result without a null check.
    return std::make_unique<wsVALUE_CTRL>();
}
