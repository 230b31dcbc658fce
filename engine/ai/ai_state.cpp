#include "engine/ai/ai_state.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

namespace {

// a x b, or unit x when the product is too short to stand for an axis.
m3dV CrossOrX(const m3dV& a, const m3dV& b)
{
    m3dV c = m3dV::Cross(a, b);
    if (!c.Normalize())
        c = {1.0f, 0.0f, 0.0f};
    return c;
}

constexpr float kTwoPi = 6.2831853f;
constexpr float kDegToRad = 0.017453292f;

}   // namespace

TVX_STAND_IN("aiSTATE", "the shared-tracker references of the AI manager; the body frame from the unit's instance, "
                        "not yet from the body controller's state");

void aiAIM_RECORD::Reset()
{
    for (float& d : distances)
        d = aiUNSET_DISTANCE;
    distances[0] = distances[1] = aiFAR_AWAY;
}

aiSTATE::aiSTATE(aiUNIT* owner) : unit(owner)
{
    bodyMatrix.SetIdentity();
    eyeMatrix.SetIdentity();
}

void aiSTATE::UpdateLook()
{
    eye = position + up * 0.75f;
    eyeMatrix.SetAxes(eye, &side, &up, &forward);
}

void aiSTATE::UpdateBodyFrame(const entENTITY& entity)
{
    if (objINSTANCE* instance = entity.GetInstance()) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        position = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
        forward = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        up = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    }
    side = CrossOrX(forward, up);
    bodyMatrix.SetAxes(position, &side, &up, &forward);
    UpdateLook();
}

float aiDistanceTo(const aiUNIT& unit, const m3dV& point) { return (point - unit.GetState().position).Length(); }

float aiDistanceSqTo(const aiUNIT& unit, const m3dV& point) { return (point - unit.GetState().position).LengthSq(); }

void aiSplitByUp(const aiUNIT& unit, const m3dV& v, m3dV& along, m3dV& across)
{
    const m3dV& up = unit.GetState().up;
    along = up * m3dV::Dot(up, v);
    across = v - along;
}

void aiVertHorzDistance(const m3dV& from, const aiUNIT& unit, const m3dV& to, float& vertical, float& horizontal)
{
    m3dV along, across;
    aiSplitByUp(unit, to - from, along, across);
    vertical = along.Length();
    horizontal = across.Length();
}

bool aiDIR_TRACKER::Turned(const m3dV& direction) const
{
    return lastDirection.LengthSq() >= 1e-6f && direction.LengthSq() >= 1e-6f &&
           m3dV::Dot(lastDirection, direction) < coneCosine;
}

void aiDIR_TRACKER::Update(const m3dV& point, float newFactor, aiUNIT& unit)
{
    factor = baseFactor * (newFactor < 0.0f ? 0.5f : newFactor);
    if ((point - lastPoint).LengthSq() < 1e-6f)
        return;
    lastPoint = referencePoint = point;
    m3dV direction = point - unit.GetState().position;
    if (!direction.Normalize())
        direction = {0.0f, 0.0f, 0.0f};
    uint32_t& word = unit.GetState().stateWord;
    word = Turned(direction) ? word | aiSTATE_TURNED : word & ~aiSTATE_TURNED;
    lastDirection = direction;
}

void aiPROBE::Reset(float distReachMultiplier)
{
    tracker.baseFactor = distReachMultiplier;
    set = false;
}

const m3dV& aiProbePoint(aiPROBE& probe)
{
    if (!probe.set && probe.unit) {
        const aiSTATE& state = probe.unit->GetState();
        probe.point = state.position + state.up * 1.35f + state.forward * 2.0f;
        probe.set = true;
    }
    return probe.point;
}

void aiMakeReaction(const aiREACTION_TEMPLATE& reaction, aiREACTION& out, const aiUNIT& unit)
{
    out.enabled = reaction.enabled;
    if (!reaction.enabled) {
        out.done[0] = out.done[1] = true;
        return;
    }
    out.flag = reaction.flag;
    out.vector = reaction.vector;
    out.counter = 0;
    m3dRAND& random = m3dGlobalRand();
    out.fourth = reaction.ranges[3].Value();
    out.fifth = reaction.ranges[4].Value();
    out.phase = random.NextFloat() * kTwoPi;
    if (out.phase >= kTwoPi)
        out.phase = 0.0f;
    out.first = reaction.ranges[0].Value();
    out.timers[0] = out.timers[1] = 0.0f;
    for (m3dV& point : out.points)
        point = {0.0f, 0.0f, 0.0f};
    // The side offset: behind or ahead of the unit, to one side.
    const float degrees =
        random.NextFloat() > 0.5f ? random.NextFloatRange(150.0f, 190.0f) : random.NextFloatRange(-10.0f, 30.0f);
    const aiSTATE& state = unit.GetState();
    const float length = state.reactionRange.Value();
    const m3dV across = CrossOrX(state.forward, state.up);
    const float angle = degrees * kDegToRad;
    out.sideOffset = (state.forward * std::sin(angle) - across * std::cos(angle)) * length;
    out.second = reaction.ranges[1].Value();
    out.third = reaction.ranges[2].Value();
    out.fourthAgain = reaction.ranges[3].Value();
    out.done[0] = out.done[1] = false;
    out.fresh = true;
}

bool aiReadCondition(const psSECTION& section, const char* key, aiCONDITION& condition)
{
    dsSTRING text;
    if (!section.GetString(key, text) || text.IsEmpty())
        return false;
    condition.Parse(text.CStr());
    return true;
}
