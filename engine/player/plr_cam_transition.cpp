/*
 * Steps floats, vectors and rotations toward a target in one of three ways: at once, at a rate
 * that grows with the distance left, or at a fixed speed. A step is held between the old value and
 * the target, so a long frame lands on the target instead of passing it. Transitions are created
 * by type name or kind, read their parameters from a section and sit in a list sorted by name,
 * which a binary search relies on.
 */
#include "engine/player/plr_cam_transition.h"

#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"

namespace {

// v clamped between the old value and the target.
float ClampBetween(float v, float old, float target)
{
    // std::clamp needs its bounds in order, and the target may lie on either side of the old
    // value.
    return std::clamp(v, std::min(old, target), std::max(old, target));
}

void ClampVectorBetween(m3dV& v, const m3dV& old, const m3dV& target)
{
    // Each axis is held on its own, so a root motion that pulls one away from the target leaves
    // that axis at its old value.
    v.x = ClampBetween(v.x, old.x, target.x);
    v.y = ClampBetween(v.y, old.y, target.y);
    v.z = ClampBetween(v.z, old.z, target.z);
}

}   // namespace

void wsCAM_TRANSITION::StepFloat(float& value, float target, float dt) const
{
    if (m_kind == wsCAM_TRAN_INSTANT) {
        value = target;
        return;
    }
    if (dt <= 0.0f)
        return;
    const float old = value;
    float rate;
    if (m_kind == wsCAM_TRAN_PROPORTIONAL) {
        rate = m_speed * (target - value);
        // At most maxSpeed toward the target, never away from it.
        rate = target >= value ? std::clamp(rate, 0.0f, m_maxSpeed) : std::clamp(rate, -m_maxSpeed, 0.0f);
    } else {
        rate = target > value ? m_speed : (target < value ? -m_speed : 0.0f);
    }
    // With speed 5, value 0 and target 10, a proportional step of 0.1 moves 50 x 0.1 = 5; a step
    // of 0.5 would move 25 and is held at 10.
    value = ClampBetween(value + rate * dt, old, target);
}

void wsCAM_TRANSITION::StepVector(m3dV& value, const m3dV& target, float dt, const m3dV* rootMotion) const
{
    if (m_kind == wsCAM_TRAN_INSTANT) {
        value = target;
        return;
    }
    if (dt <= 0.0f || (value.x == target.x && value.y == target.y && value.z == target.z))
        return;
    const m3dV old = value;
    const bool compensate = m_compensateRoot && rootMotion && rootMotion->LengthSq() >= 1e-12f;
    // The exclusive flag drops the pull toward the target only in steps that do compensate;
    // without root motion the value moves as usual.
    const bool ownStep = !compensate || !m_compensateRootExclusive;
    m3dV velocity = {0.0f, 0.0f, 0.0f};
    if (m_kind == wsCAM_TRAN_PROPORTIONAL) {
        // Toward the target by its distance, with the root's motion taken
        // back; no cap.
        if (ownStep)
            velocity = (target - value) * m_speed;
        // With speed 2, 10 left to go and a root motion of 5 the same way, the velocity is 20 - 5
        // = 15, or -5 when exclusive.
        if (compensate)
            velocity = velocity - *rootMotion;
    } else {
        // Linear: toward the target at speed, whatever its distance.
        const m3dV toward = target - value;
        const float distance = toward.Length();
        if (distance < 1e-6f)
            return;
        if (ownStep)
            velocity = toward * (m_speed / distance);
        if (compensate)
            velocity = velocity - *rootMotion;
        const float length = velocity.Length();
        const m3dV unit = length < 1e-6f ? m3dV{0.0f, 1.0f, 0.0f} : velocity * (1.0f / length);
        velocity = unit * std::min(length, m_maxSpeed);
    }
    value = value + velocity * dt;
    ClampVectorBetween(value, old, target);
}

void wsCAM_TRANSITION::StepRotation(m3dQUAT& value, const m3dQUAT& target, float dt) const
{
    if (m_kind == wsCAM_TRAN_INSTANT) {
        value = target;
        return;
    }
    // A linear transition leaves orientations as they are.
    if (m_kind == wsCAM_TRAN_LINEAR || dt <= 0.0f || m3dQUAT::IsNear(value, target, 1e-7f))
        return;
    m3dQUAT step;
    m3dQUAT::RelativeTo(target, value, step);
    step.Normalize();
    float angle;
    m3dV axis;
    if (!step.GetAxisAngleDeg(angle, axis))
        return;
    // Into [-180, 180): the shorter way.
    if (angle >= 180.0f)
        angle -= 360.0f;
    // A turn of 270 degrees has become -90 here, so size is 90. At speed 2 the rate is 180, and a
    // step of 0.1 turns 18 degrees, applied below as -18 about the same axis.
    const float size = m3dAbs(angle);
    const float rate = m_speed * size;
    const float turn = std::min(std::clamp(rate, 0.0f, m_maxSpeed) * dt, size);
    // turn is capped at size, so this is the finishing step; copying the target leaves no rounding
    // remainder.
    if (turn >= size) {
        value = target;
        return;
    }
    m3dQUAT part;
    part.SetAxisAngleDeg(angle < 0.0f ? -turn : turn, axis);
    m3dQUAT::Mul(part, value, value);
    // Keeps rounding from building up in the quaternion over many steps.
    value.Normalize();
}

void wsCAM_TRANSITION::ReadParams(const psSECTION& section)
{
    // The name is the list's sort key, so it must be set before Insert; renaming an entry in the
    // list would break the search.
    m_name = section.GetName();
    // Each current value serves as the default, so a key missing from the section changes nothing.
    m_compensateRoot = section.GetBoolDef("compensateRoot", m_compensateRoot) != 0;
    m_compensateRootExclusive = section.GetBoolDef("compensateRootExclusive", m_compensateRootExclusive) != 0;
    m_speed = section.GetFloatDef("speed", m_speed);
    m_maxSpeed = section.GetFloatDef("maxSpeed", m_maxSpeed);
}

// Orders by text; equal names skip the string comparison.
bool wsCamNameLess(dsSTRID a, dsSTRID b) { return a != b && std::strcmp(a.GetStr(), b.GetStr()) < 0; }

wsCAM_TRANSITION_LIST::wsCAM_TRANSITION_LIST() { m_entries.Push(wsMakeCamTransition(wsCAM_TRAN_INSTANT, 0.0f)); }

int32_t wsCAM_TRANSITION_LIST::LowerBound(dsSTRID name) const
{
    int32_t low = 0;
    int32_t high = m_entries.Count();
    while (low < high) {
        // Among entries a, c, e a search for d tests c, then e, and returns 2, the place where d
        // belongs. When all names are less, the result is the count, so callers check the range.
        const int32_t mid = low + (high - low) / 2;
        if (wsCamNameLess(m_entries[mid]->GetName(), name))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void wsCAM_TRANSITION_LIST::Insert(const wsCAM_TRANSITION_PTR& transition)
{
    if (!transition)
        return;
    const int32_t at = LowerBound(transition->GetName());
    // An equal name can only sit at the lower bound, so testing that one place keeps names unique:
    // a second Insert replaces the first.
    if (at < m_entries.Count() && m_entries[at]->GetName() == transition->GetName())
        m_entries[at] = transition;
    else
        m_entries.Insert(at, transition);
}

wsCAM_TRANSITION* wsCAM_TRANSITION_LIST::Find(dsSTRID name) const
{
    const int32_t at = LowerBound(name);
    return at < m_entries.Count() && m_entries[at]->GetName() == name ? m_entries[at].Get() : nullptr;
}

wsCAM_TRANSITION* wsCAM_TRANSITION_LIST::FindOrHead(dsSTRID name) const
{
    wsCAM_TRANSITION* found = Find(name);
    return found ? found : GetHead();
}

wsCAM_TRANSITION_PTR wsCreateCamTransition(const dsSTRING& type)
{
    // A type that matches neither string exactly, letter case included, stays instant.
    wsCAM_TRANSITION_KIND kind = wsCAM_TRAN_INSTANT;
    if (std::strcmp(type.CStr(), "proportional") == 0)
        kind = wsCAM_TRAN_PROPORTIONAL;
    else if (std::strcmp(type.CStr(), "linear") == 0)
        kind = wsCAM_TRAN_LINEAR;
    return wsCAM_TRANSITION_PTR(new wsCAM_TRANSITION(kind));
}

wsCAM_TRANSITION_PTR wsMakeCamTransition(wsCAM_TRANSITION_KIND kind, float speed)
{
    wsCAM_TRANSITION_PTR transition(new wsCAM_TRANSITION(kind));
    transition->SetSpeed(speed, wsCAM_MAX_SPEED);
    return transition;
}

const char* wsCamTransitionKindName(wsCAM_TRANSITION_KIND kind)
{
    // Gives the strings wsCreateCamTransition compares with, so the two must change together.
    switch (kind) {
    case wsCAM_TRAN_PROPORTIONAL: return "proportional";
    case wsCAM_TRAN_LINEAR: return "linear";
    default: return "instant";
    }
}
