/*
 * Moves a camera value toward its target by one time step, in place, either at once, at a rate
 * that grows with the remaining distance, or at a constant rate. The instant behaviour is the base
 * class, and the other two override parts of it; the linear one has no orientation override here.
 * Scalar and vector steps end in a clamp between the old value and the target, so a long frame
 * lands on the target instead of passing it. The blends are kept in a list sorted by name and
 * searched by bisection, so a blend needs its final name before it is inserted.
 */
#include "engine/player/plr_cam_blend.h"

#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"

namespace {

// v clamped between the old value and the target.
float ClampBetween(float v, float old, float target)
{
    return std::clamp(v, std::min(old, target), std::max(old, target));
}

// Each component is clamped on its own, so one that already equals its target cannot move,
// whatever the step says.
void ClampVectorBetween(m3dV& v, const m3dV& old, const m3dV& target)
{
    v.x = ClampBetween(v.x, old.x, target.x);
    v.y = ClampBetween(v.y, old.y, target.y);
    v.z = ClampBetween(v.z, old.z, target.z);
}

bool SameVector(const m3dV& a, const m3dV& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}   // namespace

// --- instant -------------------------------------------------------------------------

void camBLEND::BlendOrientation(m3dQUAT& current, const m3dQUAT& target, float) const { current = target; }
void camBLEND::BlendVector(m3dV& current, const m3dV& target, float) const { current = target; }
void camBLEND::BlendScalar(float& current, float target, float) const { current = target; }

void camBLEND::ReadParams(const psSECTION& section)
{
    // The name is always replaced, while the other settings pass their current value as the
    // default, so a key absent from the section leaves them unchanged.
    m_name = section.GetName();
    m_compensateRoot = section.GetBoolDef("compensateRoot", m_compensateRoot) != 0;
    m_compensateRootExclusive = section.GetBoolDef("compensateRootExclusive", m_compensateRootExclusive) != 0;
    m_speed = section.GetFloatDef("speed", m_speed);
    m_maxSpeed = section.GetFloatDef("maxSpeed", m_maxSpeed);
}

void camBLEND::SetSpeed(float speed, float maxSpeed)
{
    m_speed = speed;
    m_maxSpeed = maxSpeed;
}

void camBLEND::SetRootVelocity(const m3dV& velocity) { m_rootVelocity = velocity; }

// The threshold is on the squared length: a root slower than about 1e-6 counts as standing still,
// and the vector blends then take their ordinary step even in exclusive mode.
bool camBLEND::CompensatesRoot() const { return m_compensateRoot && m_rootVelocity.LengthSq() >= 1e-12f; }

// --- proportional --------------------------------------------------------------------

void camBLEND_PROPORTIONAL::BlendScalar(float& current, float target, float dt) const
{
    if (dt <= 0.0f)
        return;
    // At most maxSpeed toward the target, never away from it.
    float rate = m_speed * (target - current);
    // With speed 4, maxSpeed 10, current 0 and target 5, the rate 20 is cut to 10, so a dt of 0.1
    // moves the value by 1.
    rate = target >= current ? std::clamp(rate, 0.0f, m_maxSpeed) : std::clamp(rate, -m_maxSpeed, 0.0f);
    current = ClampBetween(current + rate * dt, current, target);
}

void camBLEND_PROPORTIONAL::BlendVector(m3dV& current, const m3dV& target, float dt) const
{
    if (dt <= 0.0f || SameVector(current, target))
        return;
    const m3dV old = current;
    const bool compensate = CompensatesRoot();
    // Toward the target by its distance, with the root's motion taken back;
    // no cap.
    m3dV step = {0.0f, 0.0f, 0.0f};
    // In exclusive mode the root's motion replaces the pull toward the target: with current x 0,
    // target x 5, root velocity x -2 and dt 0.1, x becomes 0.2. A root velocity of +2 would give
    // -0.2, which the clamp returns to 0.
    if (!compensate || !m_compensateRootExclusive)
        step = (target - current) * (m_speed * dt);
    if (compensate)
        step = step - m_rootVelocity * dt;
    current = current + step;
    ClampVectorBetween(current, old, target);
}

void camBLEND_PROPORTIONAL::BlendOrientation(m3dQUAT& current, const m3dQUAT& target, float dt) const
{
    if (dt <= 0.0f || m3dQUAT::IsNear(current, target, 1e-7f))
        return;
    m3dQUAT step;
    m3dQUAT::RelativeTo(target, current, step);
    step.Normalize();
    float angle;
    m3dV axis;
    if (!step.GetAxisAngleDeg(angle, axis))
        return;
    // Into [-180, 180): the shorter way.
    if (angle >= 180.0f)
        angle -= 360.0f;
    const float size = m3dAbs(angle);
    // The cap applies to degrees per second, before dt: 90 degrees left at speed 2 gives 180, a
    // maxSpeed of 60 cuts it, and a dt of 0.5 turns 30 degrees. The outer min stops the turn at
    // the target.
    const float turn = std::min(std::clamp(m_speed * size, 0.0f, m_maxSpeed) * dt, size);
    if (turn >= size) {
        current = target;
        return;
    }
    m3dQUAT part;
    // The turn was computed from the unsigned angle, so the sign of the shorter way is put back
    // here.
    part.SetAxisAngleDeg(angle < 0.0f ? -turn : turn, axis);
    m3dQUAT::Mul(part, current, current);
    // Renormalizing each step keeps rounding errors from building up over many frames.
    current.Normalize();
}

// --- linear --------------------------------------------------------------------------

void camBLEND_LINEAR::BlendScalar(float& current, float target, float dt) const
{
    if (dt <= 0.0f)
        return;
    // Equal values need the zero rate.
    const float rate = target > current ? m_speed : (target < current ? -m_speed : 0.0f);
    current = ClampBetween(current + rate * dt, current, target);
}

void camBLEND_LINEAR::BlendVector(m3dV& current, const m3dV& target, float dt) const
{
    if (dt <= 0.0f)
        return;
    // Toward the target at speed, whatever its distance.
    const m3dV toward = target - current;
    const float distance = toward.Length();
    // Guards the division by distance below; a value this close stays where it is and is not set
    // to the target.
    if (distance < 1e-6f)
        return;
    const bool compensate = CompensatesRoot();
    m3dV velocity = {0.0f, 0.0f, 0.0f};
    if (!compensate || !m_compensateRootExclusive)
        velocity = toward * (m_speed / distance);
    if (compensate)
        velocity = velocity - m_rootVelocity;
    const float length = velocity.Length();
    // When the root's motion cancels the pull, there is no direction to normalize. The substitute
    // axis is harmless because it is scaled by the same near-zero length.
    const m3dV unit = length < 1e-6f ? m3dV{0.0f, 1.0f, 0.0f} : velocity * (1.0f / length);
    const m3dV old = current;
    // The cap covers the combined velocity, root compensation included, unlike in the proportional
    // vector blend.
    current = current + unit * (std::min(length, m_maxSpeed) * dt);
    ClampVectorBetween(current, old, target);
}

// --- the list and the factory --------------------------------------------------------

bool camBlendNameLess(dsSTRID a, dsSTRID b) { return a != b && std::strcmp(a.GetStr(), b.GetStr()) < 0; }

camBLEND_LIST::camBLEND_LIST() { m_entries.Push(camMakeBlend(camBLEND_KIND_INSTANT, 0.0f)); }

// Gives the first index whose name does not sort before the given one, or the count when all do,
// so callers must check the range and compare names.
int32_t camBLEND_LIST::LowerBound(dsSTRID name) const
{
    int32_t low = 0;
    int32_t high = m_entries.Count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (camBlendNameLess(m_entries[mid]->GetName(), name))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void camBLEND_LIST::Insert(const camBLEND_PTR& blend)
{
    if (!blend)
        return;
    const int32_t at = LowerBound(blend->GetName());
    // A blend with the same name is replaced in place, so names stay unique and the order holds.
    if (at < m_entries.Count() && m_entries[at]->GetName() == blend->GetName())
        m_entries[at] = blend;
    else
        m_entries.Insert(at, blend);
}

camBLEND* camBLEND_LIST::Find(dsSTRID name) const
{
    const int32_t at = LowerBound(name);
    return at < m_entries.Count() && m_entries[at]->GetName() == name ? m_entries[at].Get() : nullptr;
}

camBLEND* camBLEND_LIST::FindOrHead(dsSTRID name) const
{
    camBLEND* found = Find(name);
    return found ? found : GetHead();
}

camBLEND_PTR camCreateBlend(const dsSTRING& type)
{
    if (std::strcmp(type.CStr(), "proportional") == 0)
        return camBLEND_PTR(new camBLEND_PROPORTIONAL());
    if (std::strcmp(type.CStr(), "linear") == 0)
        return camBLEND_PTR(new camBLEND_LINEAR());
    // Any other type text, a misspelled or differently cased one included, gives the instant blend
    // and no error.
    return camBLEND_PTR(new camBLEND());
}

camBLEND_PTR camMakeBlend(camBLEND_KIND kind, float speed)
{
    // The kind travels through its name, so the strings here and in camCreateBlend must match, or
    // the result is silently an instant blend.
    camBLEND_PTR blend = camCreateBlend(dsSTRING(camBlendKindName(kind)));
    blend->SetSpeed(speed, camMAX_SPEED);
    return blend;
}

const char* camBlendKindName(camBLEND_KIND kind)
{
    switch (kind) {
    case camBLEND_KIND_PROPORTIONAL: return "proportional";
    case camBLEND_KIND_LINEAR: return "linear";
    default: return "instant";
    }
}
