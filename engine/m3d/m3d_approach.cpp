/*
 * Moves scalars and vectors by a step of rate times time and stops at the target instead of
 * overshooting; the vector forms build on the scalar one or on shortening a length.
 */
#include "engine/m3d/m3d_approach.h"

#include <cmath>

float m3dApproach(float a, float b, float rate, float time)
{
    const float step = rate * time;
    if (step > m3dAbs(a - b))
        return b;
    return a < b ? a + step : a - step;
}

void m3dApproachV(const m3dV& v, const m3dV& target, float rate, float time, m3dV& out)
{
    out = {m3dApproach(v.x, target.x, rate, time), m3dApproach(v.y, target.y, rate, time),
           m3dApproach(v.z, target.z, rate, time)};
}

bool m3dShortenV(const m3dV& v, m3dV& out, float rate, float time)
{
    m3dV dir = v;
    if (!dir.Normalize()) {
        out = m3dVZero;
        return false;
    }
    // Length comes from v because dir is already a unit vector. Length 5 with step 2 leaves 3. Out
    // is written last, so it may be v itself.
    const float step = rate * time, length = v.Length();
    out = dir * (step > length ? 0.0f : length - step);
    return true;
}

bool m3dShortenHorizontal(const m3dV& v, m3dV& out, float rate, float time)
{
    m3dV flat;
    const bool ok = m3dShortenV({v.x, 0.0f, v.z}, flat, rate, time);
    out = {flat.x, v.y, flat.z};
    return ok;
}

float m3dFalloffPow(float a, float range, float power, float centre)
{
    if (range < 1e-6f)
        return 0.0f;
    // With centre 0, range 4 and power 2, a = 3 gives 0.75 squared, 0.5625.
    const float base = m3dClamp(0.0f, 1.0f, m3dClamp(0.0f, range, m3dAbs(a - centre)) / range);
    return std::pow(base, power);
}

float m3dApproachUpDown(float a, float b, float up, float down, float time)
{
    if (a < b) {
        const float raised = a + up * time;
        return b < raised ? b : raised;
    }
    const float lowered = a - down * time;
    return b > lowered ? b : lowered;
}
