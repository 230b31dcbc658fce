/*
 * Alternates waits and walks by pushing them on the unit's behaviour stack, and collects search
 * points meanwhile. Update and OnTop both lead to PhaseStep, which decides from m_phase what to
 * push next; UpdateBackground trades points with other units through the AI system and never
 * pushes anything. The two sides meet in m_points: the sharing appends to it, and Walk picks an
 * index from it. ApplyParams has to run first, because the sharing reads m_points[0] without a
 * check.
 */
#include "engine/aibhv/ai_bhv_dns.h"

#include <cmath>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"

namespace {

// v turned by the angle (degrees) around the unit axis.
m3dV DnsTurn(const m3dV& v, const m3dV& axis, float degrees)
{
    // Rodrigues' rotation; the last term keeps the part of v along the axis, so an axis that is
    // not of unit length would scale the result. With axis (0,0,1), v (1,0,0) and 90 degrees it
    // gives (0,1,0).
    const float radians = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return v * c + m3dV::Cross(axis, v) * s + axis * (m3dV::Dot(axis, v) * (1.0f - c));
}

}   // namespace

bhvPARAMS& bhvDNS::GetDefaultParams()
{
    // One static object serves all callers and is reset on each call, so values changed through an
    // earlier reference are lost.
    static bhvSIMPLE_PARAMS params;
    params = bhvSIMPLE_PARAMS();
    params.kind = bhvDNS_KIND;
    return params;
}

void bhvDNS::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    m_points.Clear();
    m_candidates.Clear();
    const aiUNIT* unit = GetOwner();
    // A negative or zero dnsPoints still leaves room for the first point; dnsPoints 3 gives a
    // capacity of 4.
    const int32_t more = unit ? unit->GetState().dnsPoints : 0;
    m_capacity = (more > 0 ? more : 0) + 1;
    m_points.Reserve(m_capacity);
    m3dV first{0.0f, 0.0f, 0.0f};
    if (unit) {
        first = unit->GetState().enemy.origin;
        if (const aiENEMY_TRK* enemy = unit->GetSubsystems().enemy.Get())
            first = first + enemy->GetVelocity() * bhvDNS_LEAD;
    }
    m_points.Push(first);
    m_rand.state = uint32_t(id) * 2654435761u;
    m_previousDraw = 0;   // the walks start at the first point
    // Not 0, so the first Walk goes to point 0 instead of drawing.
    m_last = -1;
    m_phase = START;
    m_generated = false;
    m_enabled = true;
}

void bhvDNS::Update()
{
    bhvSIMPLE::Update();
    PhaseStep();
}

void bhvDNS::OnTop()
{
    DropMoveRequest(*this);
    PhaseStep();
}

void bhvDNS::Finish()
{
    // Without a system or an owner there is nothing to forget, but the base Finish runs in every
    // case.
    if (aiSYSTEM* system = aiGetSystem())
        if (const aiUNIT* unit = GetOwner())
            system->GetSearchPoints().Forget(*unit);
    bhvSIMPLE::Finish();
}

bool bhvDNS::PushWait()
{
    bhvSTACK* stack = GetStack();
    bhvPARAMS wait;
    wait.kind = bhvSNS_KIND;
    wait.background = 1;
    return stack && stack->PushByParams(wait, false, "DynamicSNS");
}

void bhvDNS::PhaseStep()
{
    if (!IsOpen())
        return;
    // After START or a walk a wait is due. A refused push leaves the phase as it was, so the next
    // call tries again.
    if (m_phase != WAITING) {
        if (PushWait())
            m_phase = WAITING;
        return;
    }
    // When no walk can start, as with a single point already visited, another wait is pushed and
    // the phase stays WAITING.
    if (Walk())
        m_phase = WALKING;
    else
        PushWait();
}

int32_t bhvDNS::DrawIndex()
{
    // Needs at least two points, which Walk checks. With n = 4 and a previous draw of 1, the draw
    // 0, 1 or 2 becomes 0, 2 or 3.
    const int32_t n = m_points.Count();
    int32_t index = 0;
    if (m_previousDraw < 0 || m_previousDraw >= n) {
        index = m_rand.NextIndex(n - 1);
    } else {
        index = m_rand.NextIndex(n - 2);   // 0 .. n - 2, then past the previous draw
        if (index >= m_previousDraw)
            ++index;
    }
    m_previousDraw = index;
    return index;
}

bool bhvDNS::Walk()
{
    int32_t index = 0;
    // Point 0 is the target unless the last walk went there; that makes the walks return to it
    // between the drawn points.
    if (m_last == 0) {
        if (m_points.Count() <= 1)
            return false;
        index = DrawIndex();
    }
    const aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    if (!unit || !stack)
        return false;
    m_walkFrom = unit->GetState().enemy.origin;
    bhvPARAMS walk;
    walk.kind = bhvPATH_KIND;
    walk.background = 1;
    if (!stack->PushByParams(walk, false, "@via_DNS@"))
        return false;
    // Set only once the stack took the walk, so a refused one does not count as made.
    m_last = index;
    return true;
}

void bhvDNS::UpdateBackground()
{
    aiSYSTEM* system = aiGetSystem();
    aiUNIT* unit = GetOwner();
    if (!m_enabled || !system || !unit)
        return;
    aiSEARCH_POINTS& shared = system->GetSearchPoints();
    // A slot open for this unit is served before it asks for points itself, so one pass either
    // gives or takes.
    if (shared.HasSlot(*unit, m_points[0])) {
        NextCandidate();
    } else if (m_points.Count() < m_capacity) {
        m3dV point;
        if (shared.Receive(*unit, m_points[0], point)) {
            m_points.Push(point);
            m_previousDraw = 0;   // the walks start at the first point
        }
    }
    // m_generated keeps this from ending the sharing before the first candidates exist, when the
    // list is empty too. Once off, it stays off until ApplyParams.
    if (m_generated && m_candidates.IsEmpty())
        m_enabled = false;
}

void bhvDNS::NextCandidate()
{
    if (m_points.Count() >= m_capacity) {
        m_enabled = false;
        return;
    }
    if (m_candidates.IsEmpty())
        Generate();
    if (m_candidates.IsEmpty())
        return;
    const m3dV candidate = m_candidates[0];
    m_candidates.Erase(0, 1);
    if (aiSYSTEM* system = aiGetSystem())
        if (const aiUNIT* unit = GetOwner())
            system->GetSearchPoints().Supply(*unit, m_points[0], candidate);
}

void bhvDNS::Generate()
{
    m_generated = true;
    const aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    const aiSTATE& state = unit->GetState();
    const m3dV& first = m_points[0];
    const m3dV axis = state.up;
    if (m_points.Count() == 1) {
        const float distance = m_rand.NextFloatRange(state.dnsDistMin, state.dnsDistMax);
        m_candidates.Push(first + DnsTurn(state.forward, axis, m_rand.NextFloatRange(0.0f, 360.0f)) * distance);
        return;
    }
    // The remaining candidates spread from the direction of the second point, flattened to the
    // plane across the up axis. The loop starts at 1 because 0 degrees is that point's own
    // direction: count 4 gives 90, 180 and 270 degrees, count 1 gives none.
    m3dV along = m_points[1] - first;
    along = along - axis * m3dV::Dot(axis, along);
    if (!along.Normalize())
        along = state.forward;
    const int32_t count = state.dnsPoints;
    for (int32_t i = 1; i < count; ++i) {
        const float distance = m_rand.NextFloatRange(state.dnsDistMin, state.dnsDistMax);
        m_candidates.Push(first + DnsTurn(along, axis, 360.0f / float(count) * float(i)) * distance);
    }
}
