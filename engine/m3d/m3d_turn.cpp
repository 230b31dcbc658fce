#include "engine/m3d/m3d_turn.h"

#include <cmath>

namespace {

constexpr float kReachedAngle = 0.1f;
constexpr float kTurnSlack = 1e-4f;

m3dV UnitOrUp(const m3dV& v)
{
    m3dV u = v;
    return u.NormalizeOrUp();
}

// v turned by angle (radians) about the unit axis (right-handed).
m3dV RotateAbout(const m3dV& v, const m3dV& axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + m3dV::Cross(axis, v) * s + axis * (m3dV::Dot(axis, v) * (1.0f - c));
}

// The axis that turns the unit f toward the unit g: their cross product, or
// for (nearly) parallel ones a perpendicular of f taken from unit x when f
// is mostly vertical, else from unit y.
m3dV TurnAxis(const m3dV& f, const m3dV& g)
{
    m3dV axis = m3dV::Cross(f, g);
    if (axis.Length() < 1e-4f) {
        const m3dV reference = m3dAbs(f.y) > 0.5f ? m3dV{1, 0, 0} : m3dV{0, 1, 0};
        axis = reference - f * m3dV::Dot(reference, f);
    }
    return axis.NormalizeOrUp();
}

// The angle between the unit vectors f and g in degrees.
float AngleBetween(const m3dV& f, const m3dV& g)
{
    return std::acos(m3dClamp(-1.0f, 1.0f, m3dV::Dot(f, g))) / m3dDEG_TO_RAD;
}

// The length moved from |from| toward |to| by the share turn / angle.
float TurnedLength(const m3dV& from, const m3dV& to, float turn, float angle)
{
    const float a = from.Length();
    if (angle < 1e-6f)
        return a;
    return a + (to.Length() - a) * turn / angle;
}

// One-dimensional step of the bilinear function.
float Lerp1D(float a0, float a1, float v0, float v1, float x)
{
    if (m3dAbs(a1 - a0) < 1e-6f)
        return (v0 + v1) * 0.5f;
    return v0 + (v1 - v0) * (x - a0) / (a1 - a0);
}

}   // namespace

bool cgmTurnTowards(const m3dV& from, const m3dV& to, float maxAngle, m3dV& out)
{
    const m3dV f = UnitOrUp(from), g = UnitOrUp(to);
    const float angle = AngleBetween(f, g);
    if (angle < kReachedAngle) {
        out = to;
        return true;
    }
    const float turn = maxAngle < 0.0f ? 0.0f : (angle < maxAngle ? angle : maxAngle);
    out = RotateAbout(f, TurnAxis(f, g), turn * m3dDEG_TO_RAD) * TurnedLength(from, to, turn, angle);
    return !(turn < angle - kTurnSlack);
}

bool cgmTurnTowardsAboutY(const m3dV& from, const m3dV& to, float maxAngle, m3dV& out)
{
    const m3dV f = UnitOrUp(from), g = UnitOrUp(to);
    // The angle a for which the rotation about y, x' = x cos a + z sin a,
    // z' = -x sin a + z cos a, carries f's horizontal part onto g's.
    const float a = std::atan2(f.z * g.x - f.x * g.z, f.x * g.x + f.z * g.z) / m3dDEG_TO_RAD;
    if (m3dAbs(a) < kReachedAngle) {
        out = to;
        return true;
    }
    const float limit = m3dAbs(maxAngle);
    const float turn = a > 0.0f ? m3dClamp(0.0f, limit, a) : m3dClamp(-limit, 0.0f, a);
    const float r = turn * m3dDEG_TO_RAD, c = std::cos(r), s = std::sin(r);
    const m3dV turned = {f.x * c + f.z * s, f.y, -f.x * s + f.z * c};
    out = turned * TurnedLength(from, to, m3dAbs(turn), m3dAbs(a));
    return !(m3dAbs(turn) < m3dAbs(a) - kTurnSlack);
}

void cgmTurnTowardsByParam(const m3dV& from, const m3dV& to, float a, float b, float t, m3dV& out)
{
    const m3dV f = UnitOrUp(from), g = UnitOrUp(to);
    float share;
    if (m3dAbs(b - a) < 1e-6f)
        share = t >= b ? 1.0f : 0.0f;
    else
        share = m3dClamp(0.0f, 1.0f, (t - a) / (b - a));
    const float turn = AngleBetween(f, g) * share;
    out = RotateAbout(f, TurnAxis(f, g), turn * m3dDEG_TO_RAD) * from.Length();
}

void cgmCrossScaled(const m3dV& v, const float axisScale[4], m3dV& out)
{
    out = m3dV::Cross(v, {axisScale[0], axisScale[1], axisScale[2]}) * axisScale[3];
}

void cgmBasisRows(const m3dV& v, const float axisScale[4], m3dMATR& out)
{
    const m3dV axis = {axisScale[0], axisScale[1], axisScale[2]};
    m3dV second;
    cgmCrossScaled(v, axisScale, second);
    out.SetAxes(m3dVZero, &axis, &second, &v);
}

void cgmBasisColumns(const m3dV& v, const float axisScale[4], m3dMATR& out)
{
    cgmBasisRows(v, axisScale, out);
    out.Transpose();
}

void cgmLerpByParam(const m3dV& p, const m3dV& q, float tp, float tq, float t, m3dV& out)
{
    if (m3dAbs(tq - tp) < 1e-6f) {
        out = tp <= tq ? p : q;
        return;
    }
    out = p + (q - p) * ((t - tp) / (tq - tp));
}

void cgmLerpClampedByParam(const m3dV& p, const m3dV& q, float tp, float tq, float t, m3dV& out)
{
    if (m3dAbs(tq - tp) < 1e-6f) {
        out = tp <= tq ? p : q;
        return;
    }
    out = p + (q - p) * m3dClamp(0.0f, 1.0f, (t - tp) / (tq - tp));
}

float cgmBilinear(const m3dV2& corner0, const m3dV2& corner1, const m3dV2& point, float w00, float w01, float w10,
                  float w11)
{
    const float x0 = corner0.u, y0 = corner0.v, x1 = corner1.u, y1 = corner1.v;
    const float xFirst = Lerp1D(y0, y1, Lerp1D(x0, x1, w00, w10, point.u), Lerp1D(x0, x1, w01, w11, point.u), point.v);
    const float yFirst = Lerp1D(x0, x1, Lerp1D(y0, y1, w00, w01, point.v), Lerp1D(y0, y1, w10, w11, point.v), point.u);
    return (xFirst + yFirst) * 0.5f;
}
