/*
 * Builds quaternions from axis angles, Euler angles, arcs and matrices, and converts them back.
 * The arc functions find an axis and an angle, limit the angle and hand both to SetAxisAngleDeg,
 * which takes the axis as it comes; Euler turns are products of such quaternions. Matrix input has
 * its scale divided out before SetFromRotation, which expects a pure rotation. Scaling or limiting
 * an existing turn goes through GetAxisAngleDeg, so its tolerances decide what counts as no turn.
 */
#include "engine/m3d/m3d_quat.h"

#include <bit>
#include <cmath>
#include <cstdint>

void m3dQUAT::Normalize()
{
    float len = Length();
    if (len < 1e-6f)
        return;
    float inv = 1.0f / len;
    w *= inv;
    x *= inv;
    y *= inv;
    z *= inv;
}

void m3dQUAT::Invert()
{
    // The conjugate is the inverse only at unit length, so the length goes first; {2, 0, 0, 0}
    // becomes {1, 0, 0, 0}, not {0.5, 0, 0, 0}.
    Normalize();
    x = -x;
    y = -y;
    z = -z;
}

m3dQUAT& m3dQUAT::RelativeTo(const m3dQUAT& a, const m3dQUAT& b, m3dQUAT& out)
{
    m3dQUAT inv = b;
    inv.Invert();
    return Mul(a, inv, out);
}

void m3dQUAT::Conjugate(const m3dQUAT& r, m3dQUAT& out) const
{
    // {-1, 0, 0, 0} passes this test too, rightly: the sign cancels between this and its inverse.
    if (IsIdentity(1e-6f)) {
        out = r;
        return;
    }
    m3dQUAT inv = *this, t;
    inv.Invert();
    Mul(*this, r, t);
    Mul(t, inv, out);
}

m3dQUAT& m3dQUAT::SetAxisAngleDeg(float degrees, const m3dV& unitAxis)
{
    // A quaternion holds the half angle: 90 degrees about x gives {0.7071, 0.7071, 0, 0}. An axis
    // that is not unit length gives a quaternion that is not either.
    float half = degrees * m3dDEG_TO_RAD * 0.5f;
    float s = std::sin(half);
    w = std::cos(half);
    x = unitAxis.x * s;
    y = unitAxis.y * s;
    z = unitAxis.z * s;
    return *this;
}

namespace {

// Whether every component is a number other than -0: the product with the
// identity gives such a quaternion back bit for bit (-0 can become +0, and a
// not-a-number can spread into the other components).
bool KeptByIdentity(const m3dQUAT& q)
{
    // Above or below 0, or +0 (all bits clear); a not-a-number is neither.
    const auto kept = [](float c) { return c > 0.0f || c < 0.0f || std::bit_cast<uint32_t>(c) == 0u; };
    return kept(q.w) && kept(q.x) && kept(q.y) && kept(q.z);
}

}   // namespace

void m3dQUAT::SetEulerDeg(float ax, float ay, float az, int order)
{
    m3dQUAT qx;
    qx.SetRotationXDeg(ax);
    SetEulerDeg(qx, ay, az, order);
}

void m3dQUAT::SetEulerDeg(const m3dQUAT& qx, float ay, float az, int order)
{
    // The product is gathered in t and this is written last, so qx may be this quaternion and an
    // unknown order leaves it untouched.
    m3dQUAT qy, t;
    qy.SetRotationYDeg(ay);
    switch (order) {
    case 0: Mul(qx, qy, t); break;
    case 1: Mul(qy, qx, t); break;
    default: return;
    }
    // Most turns have no z part: Z(+0) is the identity {1, +0, +0, +0}, and
    // the product with it would give t back.
    if (az == 0.0f && !std::signbit(az) && KeptByIdentity(t)) {
        *this = t;
        return;
    }
    m3dQUAT qz;
    qz.SetRotationZDeg(az);
    Mul(t, qz, *this);
}

namespace {

float ClampBetweenZeroAnd(float v, float limit) { return m3dClamp(0.0f, limit, v); }

// The unit axis a x b and the full angle between a and b; false when a or b
// is zero or they are parallel or opposite.
bool ArcAxisAngle(const m3dV& a, const m3dV& b, m3dV& axis, float& degrees)
{
    // Both are normalised so that AngleUnitDeg can take them. The axis cannot supply the angle,
    // since normalising it discards the sine held in its length.
    m3dV na = a, nb = b;
    if (!na.Normalize() || !nb.Normalize())
        return false;
    axis = m3dV::Cross(na, nb);
    if (!axis.Normalize())
        return false;
    degrees = m3dV::AngleUnitDeg(na, nb);
    return true;
}

}   // namespace

void m3dQUAT::SetArc(const m3dV& a, const m3dV& b) { SetArcScaled(a, b, 1.0f); }

bool m3dQUAT::SetArcScaled(const m3dV& a, const m3dV& b, float f)
{
    m3dV axis;
    float angle;
    if (!ArcAxisAngle(a, b, axis, angle)) {
        SetIdentity();
        return false;
    }
    // f is not limited here: 2 on a 90 degree arc turns 180 degrees, past b, and a negative f
    // turns away from b.
    SetAxisAngleDeg(angle * f, axis);
    return true;
}

bool m3dQUAT::SetArcLimited(const m3dV& a, const m3dV& b, float max)
{
    m3dV axis;
    float angle;
    if (!ArcAxisAngle(a, b, axis, angle)) {
        SetIdentity();
        return false;
    }
    SetAxisAngleDeg(ClampBetweenZeroAnd(angle, max), axis);
    return true;
}

bool m3dQUAT::SetArcScaledLimited(const m3dV& a, const m3dV& b, float f, float max, float stop)
{
    m3dV axis;
    float full;
    if (!ArcAxisAngle(a, b, axis, full)) {
        SetIdentity();
        return false;
    }
    // With full 90, f 0.5, max 30 and stop 10 the angle goes 45, 30, 30, 30; with full 20, f 1,
    // max 30 and stop 5 it goes 20, 20, 15. If stop exceeds full, the last range lies below zero
    // and the angle becomes 0.
    float angle = ClampBetweenZeroAnd(full * f, max);
    angle = ClampBetweenZeroAnd(angle, full);
    angle = ClampBetweenZeroAnd(angle, full - stop);
    if (m3dAbs(angle) < 1e-6f)
        SetIdentity();
    else
        SetAxisAngleDeg(angle, axis);
    return true;
}

bool m3dQUAT::SetArcAroundAxis(const m3dV& a, const m3dV& b, const m3dV& axis, float max)
{
    m3dV unit = axis;
    if (!unit.Normalize())
        return false;
    float limit = m3dAbs(max);
    SetAxisAngleDeg(m3dClamp(-limit, limit, m3dV::SignedAngleAroundAxisDeg(a, b, axis)), axis);
    return true;
}

bool m3dQUAT::SetArcAroundAxisScaled(const m3dV& a, const m3dV& b, const m3dV& axis, float f, float max, float stop)
{
    m3dV unit = axis;
    if (!unit.Normalize())
        return false;
    float full = m3dV::SignedAngleAroundAxisDeg(a, b, axis);
    // Only magnitudes count: for a full angle of 40, f = -0.5 still gives 20, and f = 2 leaves 40.
    float scaled = m3dAbs(full * f), limit = m3dAbs(max);
    float angle = m3dClamp(-scaled, scaled, full);
    angle = m3dClamp(-limit, limit, angle);
    // The stop distance must shrink the angle from either side: full -40 with stop 5 ends at -35,
    // and a stop of 50 gives the range 0..10, which holds the turn at 0.
    float sign = full > 0.0f ? 1.0f : (full < 0.0f ? -1.0f : 0.0f);
    angle = ClampBetweenZeroAnd(angle, full - sign * stop);
    if (m3dAbs(angle) < 1e-6f)
        SetIdentity();
    else
        SetAxisAngleDeg(angle, axis);
    return true;
}

bool m3dQUAT::GetAxisAngleDeg(float& degrees, m3dV& axis) const
{
    // Rounding can leave w just outside [-1, 1], where acos gives NaN. The snap also makes turns
    // below about 0.16 degrees read as 0.
    float c = w;
    if (c > 0.999999f)
        c = 1.0f;
    else if (c < -0.999999f)
        c = -1.0f;
    float theta = std::acos(c);
    degrees = 2.0f * theta * m3dRAD_TO_DEG;
    float s = std::sin(theta);
    // At w = -1 the sine of the float pi is about -1e-7 rather than 0, so a tolerance is needed;
    // degrees is then 360.
    if (m3dAbs(s) < 1e-6f) {
        axis = {0.0f, 1.0f, 0.0f};
        return false;
    }
    float inv = 1.0f / s;
    axis = {x * inv, y * inv, z * inv};
    return true;
}

bool m3dQUAT::ScaleAngle(float f)
{
    float degrees;
    m3dV axis;
    bool ok = GetAxisAngleDeg(degrees, axis);
    // The axis is filled in even when there is none, so this call has defined input either way.
    SetAxisAngleDeg(degrees * f, axis);
    return ok;
}

bool m3dQUAT::MulScaleAngle(const m3dQUAT& a, const m3dQUAT& b, float f, m3dQUAT& out)
{
    Mul(a, b, out);
    return out.ScaleAngle(f);
}

void m3dQUAT::ToEulerDeg(m3dV& out) const
{
    m3dQUAT q;
    NormalizedCopy(q);
    // Twice this is the sine of the attitude. Near +-90 degrees heading and bank turn about the
    // same line, so only their combination is known and y takes all of it; this also keeps asin
    // within its domain.
    float test = q.w * q.z + q.x * q.y;
    if (test > 0.499999f) {
        out = {0.0f, 2.0f * std::atan2(q.x, q.w) * m3dRAD_TO_DEG, 90.0f};
        return;
    }
    if (test < -0.499999f) {
        out = {0.0f, -2.0f * std::atan2(q.x, q.w) * m3dRAD_TO_DEG, -90.0f};
        return;
    }
    // The angles belong to the product Y * Z * X, unlike either order of SetEulerDeg, so in
    // general they cannot be fed back to it.
    out.y = std::atan2(2.0f * (q.w * q.y - q.z * q.x), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * m3dRAD_TO_DEG;
    out.z = std::asin(2.0f * test) * m3dRAD_TO_DEG;
    out.x = std::atan2(2.0f * (q.w * q.x - q.z * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * m3dRAD_TO_DEG;
}

void m3dQUAT::ApplyToMatrix(m3dMATR& M, int mode) const
{
    m3dQUAT r, own;
    switch (mode) {
    case 0: r = *this; break;
    case 1:
        own.SetFromMatrix(M);
        Mul(*this, own, r);
        break;
    case 2:
        own.SetFromMatrix(M);
        Mul(own, *this, r);
        break;
    default: return;
    }
    // ToMatrix zeroes the position row, so it is saved first and put back afterwards.
    float px = M.m[3][0], py = M.m[3][1], pz = M.m[3][2];
    r.ToMatrix(M);
    M.Translate(px, py, pz, 0);
}

bool m3dQUAT::RotateTowards(const m3dQUAT& from, const m3dQUAT& to, float max, m3dQUAT& out)
{
    bool fromIdentity = from.IsIdentity(1e-6f), toIdentity = to.IsIdentity(1e-6f);
    if (fromIdentity && toIdentity) {
        out.SetIdentity();
        return true;
    }
    m3dQUAT step;
    if (fromIdentity) {
        step = to;
    } else if (toIdentity) {
        step = from;
        step.Invert();
    } else {
        // step * from = to, which is why the limited step is later multiplied on the left of from.
        RelativeTo(to, from, step);
    }
    // q and -q are the same turn: take the one of at most 180 degrees so the
    // limited turn heads the short way round.
    if (step.w < 0.0f)
        step.Scale(step, -1.0f);
    float degrees;
    m3dV axis;
    // The answer can be ignored: for equal inputs the angle is 0 about (0, 1, 0), so out stays at
    // from and the call succeeds.
    step.GetAxisAngleDeg(degrees, axis);
    if (!axis.Normalize()) {
        out.SetIdentity();
        return false;
    }
    m3dQUAT q;
    q.SetAxisAngleDeg(ClampBetweenZeroAnd(degrees, max), axis);
    if (fromIdentity)
        out = q;
    else
        Mul(q, from, out);
    return true;
}

void m3dQUAT::SetFromRotation(const m3dMATR& M)
{
    const auto& m = M.m;
    // For a pure rotation this is 4 w^2, so r is 2|w| and k is 1 / (4w). Near half turns w
    // approaches 0 and the division loses precision, hence the second path.
    float t = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    if (t > 0.0001f) {
        float r = m3dSqrt(t);
        float k = 0.5f / r;
        w = r * 0.5f;
        x = (m[1][2] - m[2][1]) * k;
        y = (m[2][0] - m[0][2]) * k;
        z = (m[0][1] - m[1][0]) * k;
        return;
    }
    // The largest diagonal entry marks the largest of x, y and z, which makes the safest divisor.
    // A half turn about y has the diagonal (-1, 1, -1): i = 1, r = 2, and the result is {0, 0, 1,
    // 0}.
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    // j and n follow i cyclically; swapping them would flip the sign of w and so reverse the turn.
    int j = (i + 1) % 3, n = (j + 1) % 3;
    float r = m3dSqrt(m[i][i] - (m[j][j] + m[n][n]) + 1.0f);
    float k = r > 0.0f ? 0.5f / r : 0.0f;
    float q[3];
    q[i] = r * 0.5f;
    q[j] = (m[i][j] + m[j][i]) * k;
    q[n] = (m[i][n] + m[n][i]) * k;
    w = (m[j][n] - m[n][j]) * k;
    x = q[0];
    y = q[1];
    z = q[2];
}

void m3dQUAT::SetFromMatrix(const m3dMATR& M)
{
    m3dV scale;
    M.GetScale(scale.x, scale.y, scale.z);
    SetFromMatrix(M, scale);
}

void m3dQUAT::SetFromMatrix(const m3dMATR& M, const m3dV& scale)
{
    // As m3dMATR::GetInvScale: an axis without length keeps its row.
    const auto inverse = [](float v) { return v * v < 1e-12f ? 1.0f : 1.0f / v; };
    const float inv[3] = {inverse(scale.x), inverse(scale.y), inverse(scale.z)};
    // M stays as it is; the copy's rows are rescaled. A negative scale such as -2 multiplies its
    // row by -0.5, undoing the mirroring that a quaternion cannot express.
    m3dMATR r = M;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.m[row][c] *= inv[row];
    SetFromRotation(r);
}

void m3dQUAT::ToMatrix(m3dMATR& M) const
{
    ToMatrix3(M);
    M.m[0][3] = M.m[1][3] = M.m[2][3] = 0.0f;
    M.m[3][0] = M.m[3][1] = M.m[3][2] = 0.0f;
    M.m[3][3] = 1.0f;
}

void m3dQUAT::SlerpSines(float k, float t, float& s0, float& s1)
{
    // sin(acos k) = sqrt(1 - k^2), as (1 - k)(1 + k): 1 - k is exact for k
    // near 1, where 1 - k * k would lose most of its digits.
    const float theta = std::acos(k);
    // k = 1 would divide by zero; Slerp blends linearly before that point. For k = 0.5 and t = 0.5
    // both weights are 0.5 / 0.866 = 0.577.
    const float inv = 1.0f / std::sqrt((1.0f - k) * (1.0f + k));
    s0 = std::sin((1.0f - t) * theta) * inv;
    s1 = std::sin(t * theta) * inv;
}

void m3dQUAT::SlerpQuarterTurn(const m3dQUAT& a, float t, m3dQUAT& out)
{
    // The sine of a right angle is 1, so these weights need no division.
    const float s0 = std::sin((1.0f - t) * 1.5707964f);
    const float s1 = std::sin(t * 1.5707964f);
    const m3dQUAT r = {a.z, s0 * a.x - s1 * a.y, s0 * a.y + s1 * a.x, s0 * a.z - s1 * a.w};
    out = r;
}
