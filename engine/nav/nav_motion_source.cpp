/*
 * Small motion arithmetic: a bounded step toward an offset, the speed for it, composing and
 * extracting position-rotation pairs, and a limited turn about a frame's own up axis.
 */
#include "engine/nav/nav_motion_source.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_scalar.h"

m3dV navApproachStep(const m3dV& offset, float speed, float dt, float minStep)
{
    const float distance = offset.Length();
    // Written as negations so that NaN also gives no step; a zero distance would divide by zero
    // below.
    if (!(distance > 0.0f) || !(dt > 0.0f))
        return m3dV{0.0f, 0.0f, 0.0f};
    // The distance cap comes last, so minStep cannot overshoot: speed 3, dt 0.1 and minStep 0.5
    // give 0.5 at distance 2, but 0.2 at distance 0.2.
    const float step = std::clamp(std::max(std::min(speed * dt, distance), minStep), 0.0f, distance);
    return offset * (step / distance);
}

float navApproachSpeed(float bodySpeed, float distance, float dt)
{
    if (bodySpeed > 1e-6f)
        return bodySpeed;
    // A resting body gets the speed that arrives in one step, capped at 3: distance 0.5 with dt
    // 0.1 gives 5, so 3.
    return dt > 0.0f ? std::min(distance / dt, 3.0f) : 0.0f;
}

navMOTION hoComposeMotion(const navMOTION& a, const navMOTION& b)
{
    navMOTION out;
    m3dV turned;
    a.rotation.Rotate(b.position, turned);
    out.position = a.position + turned;
    m3dQUAT::Mul(a.rotation, b.rotation, out.rotation);
    return out;
}

navMOTION navMotionOfMatrix(const m3dMATR& matrix)
{
    navMOTION out;
    out.position = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    out.rotation.SetFromMatrix(matrix);
    out.rotation.Normalize();
    return out;
}

void navMOTION_SOURCE::TurnStep(const navMOTION_STATE& state, const m3dV& forward, navMOTION& out)
{
    const m3dMATR& F = state.frame;
    m3dV up{F.m[1][0], F.m[1][1], F.m[1][2]};
    const m3dV current{F.m[2][0], F.m[2][1], F.m[2][2]};
    if (!up.Normalize())
        return;
    m3dQUAT turn{1.0f, 0.0f, 0.0f, 0.0f};
    // The rate's sign is dropped: the last argument is only a size.
    if (!turn.SetArcAroundAxis(current, forward, up, std::fabs(state.turnRate * state.dt)))
        return;
    out.rotation.MulInPlace(turn);
}
