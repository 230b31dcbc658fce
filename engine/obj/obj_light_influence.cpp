#include "engine/obj/obj_light_influence.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_scene_lights.h"

namespace {

constexpr float kInfluenceAtLight = 0.000001f;   // squared distance that counts as the light's position
constexpr double kConeMinSpread = 1e-6;
// The reach of a light without fall-off: no range limit.
constexpr float kUnlimitedReach = 1e18f;

m3dV LightRow(const objLIGHT_RECORD& light, int row)
{
    return {light.matrix.m[row][0], light.matrix.m[row][1], light.matrix.m[row][2]};
}

// 1 up to inner, 0 from outer on, linear between (inner below outer).
float LinearEdge(float x, float inner, float outer)
{
    if (x >= outer)
        return 0.0f;
    if (x <= inner)
        return 1.0f;
    return (outer - x) / (outer - inner);
}

// u mapped from [from, to] onto [0, 1], clamped (to below from runs the
// other way). A ramp of no width is a hard edge at `to`, 1 on the side
// the ramp would reach 1: at or above to when rising, at or below when
// falling.
float BoxRamp(float u, float from, float to, bool rising)
{
    const float width = to - from;
    if (width == 0.0f)
        return (rising ? u >= to : u <= to) ? 1.0f : 0.0f;
    return std::clamp((u - from) / width, 0.0f, 1.0f);
}

float BoxInfluence(const objLIGHT_RECORD& light, const m3dV& d)
{
    const float u[3] = {-m3dV::Dot(LightRow(light, 0), d), -m3dV::Dot(LightRow(light, 1), d),
                        m3dV::Dot(LightRow(light, 2), d)};
    float q = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const float upper = (&light.box[0].x)[k];
        const float lower = (&light.box[1].x)[k];
        const float outer = (&light.box[2].x)[k];
        const float a = BoxRamp(u[k], -outer, lower, true);
        const float b = BoxRamp(u[k], outer, upper, false);
        q = std::min(q, std::min(a, b));
    }
    return q;
}

// The distance of the point at d from the line along axis through the
// light, |d x axis| / |axis| in double precision: sqrt(|d|^2 - (d . axis)^2)
// loses the distance to cancellation far along the line (4,000 units along,
// a radius of 2 was gone). A zero axis leaves the distance from the light.
float DistanceFromLine(const m3dV& d, const m3dV& axis, float distanceSq)
{
    const double ax = axis.x, ay = axis.y, az = axis.z;
    const double axisSq = ax * ax + ay * ay + az * az;
    if (!(axisSq >= 1e-12))
        return std::sqrt(distanceSq);
    const double cx = d.y * az - d.z * ay, cy = d.z * ax - d.x * az, cz = d.x * ay - d.y * ax;
    return static_cast<float>(std::sqrt((cx * cx + cy * cy + cz * cz) / axisSq));
}

}   // namespace

float objLightOuterRadius(const objLIGHT_RECORD& light) { return light.range[1] * light.scale[0] * light.scale[1]; }

float objLightInnerRadius(const objLIGHT_RECORD& light) { return light.range[0] * light.scale[0] * light.scale[1]; }

float objLightInfluence(const objLIGHT_RECORD& light, const m3dV& point)
{
    if (light.type == objLIGHT_REC_NO_POSITION)
        return 1.0f;
    const m3dV d = LightRow(light, 3) - point;
    const float e = d.LengthSq();
    if (e < kInfluenceAtLight)
        return 1.0f;

    float q = 1.0f;
    if (light.falloff != objLIGHT_FALLOFF_NO) {
        const float outer = objLightOuterRadius(light);
        if (e > outer * outer)
            return 0.0f;
        if (light.type == objLIGHT_REC_BOX) {
            q = BoxInfluence(light, d);
        } else if (light.falloff == objLIGHT_FALLOFF_SHADER_FAST) {
            // The shader's fast curve has a zero numerator: 0 everywhere in
            // range (also where its denominator 1 - e / R^2 vanishes).
            return 0.0f;
        } else if (light.falloff == objLIGHT_FALLOFF_LINEAR) {
            q = LinearEdge(std::sqrt(e), objLightInnerRadius(light), outer);
        } else {
            float k[3];
            objLightFalloffCurve(outer, objLightInnerRadius(light), false, k);
            const float f = std::clamp(k[0] / (k[1] * e + 1.0f) + k[2], 0.0f, 1.0f);
            q = f * f;
        }
    }

    if (light.type == objLIGHT_REC_SPOT) {
        // The spot shines along its third axis: d points back at the light.
        const m3dV axis = LightRow(light, 2);
        const float axisLength = axis.Length();
        if (!(axisLength > 0.0f))
            return 0.0f;
        const float c = -m3dV::Dot(d, axis) / (std::sqrt(e) * axisLength);
        const float angle = std::acos(std::clamp(c, -1.0f, 1.0f)) / m3dDEG_TO_RAD;
        const float half = light.radius * 0.5f;
        return LinearEdge(angle, light.ratio * half, half) * q;
    }
    if (light.type == objLIGHT_REC_TUBE)
        return LinearEdge(DistanceFromLine(d, LightRow(light, 2), e), light.ratio * light.radius, light.radius) * q;
    return q;
}

void objLightConeCoefficients(float a, float b, bool off, float& scale, float& offset)
{
    if (off) {
        scale = 1.0f;
        offset = 0.0f;
        return;
    }
    const double cosB = std::cos(double(b) * m3dDEG_TO_RAD * 0.5);
    double spread = std::cos(double(a) * m3dDEG_TO_RAD * 0.5) - cosB;
    if (std::fabs(spread) < kConeMinSpread)
        spread = spread < 0.0 ? -kConeMinSpread : kConeMinSpread;
    scale = float(1.0 / spread);
    offset = float(-cosB / spread);
}

bool objConeTouchesSphere(const m3dV& centre, const m3dV& apex, float radius, const m3dV& axis, float halfAngle,
                          float length)
{
    const float dx = centre.x - apex.x;
    const float dz = centre.z - apex.z;
    const float reach = radius + length;
    if (dx * dx + dz * dz > reach * reach)
        return false;
    const m3dV w = centre - apex;
    const float h = halfAngle * m3dDEG_TO_RAD;
    const float sinH = std::sin(h);
    if (!(sinH > 1e-6f))
        return w.LengthSq() <= radius * radius;
    const float cosH = std::cos(h);

    // The cone moved back so that it holds the whole sphere of the radius.
    const m3dV v = w + axis * (radius / sinH);
    const float along = m3dV::Dot(axis, v);
    if (!(along > 0.0f) || along * along < v.LengthSq() * cosH * cosH)
        return false;

    const float back = m3dV::Dot(axis, w);
    const float w2 = w.LengthSq();
    return !(-back > 0.0f && back * back >= w2 * sinH * sinH && w2 > radius * radius);
}

bool objLightTouchesSphere(const objLIGHT_RECORD& light, const m3dSPHERE& sphere)
{
    const bool ranged = light.type == objLIGHT_REC_SPOT || light.type == objLIGHT_REC_POINT;
    if (!ranged)
        return true;
    const m3dV pos = LightRow(light, 3);
    const bool limited = light.falloff != objLIGHT_FALLOFF_NO;
    const float outer = objLightOuterRadius(light);
    if (light.type == objLIGHT_REC_SPOT && light.radius < objLIGHT_WIDE_CONE) {
        m3dV axis = LightRow(light, 2);
        axis.NormalizeOrUp();
        return objConeTouchesSphere(sphere.centre, pos, sphere.radius, axis, light.radius * 0.5f,
                                    limited ? outer : kUnlimitedReach);
    }
    if (!limited)
        return true;
    const float reach = outer + sphere.radius;
    return (sphere.centre - pos).LengthSq() <= reach * reach;
}

bool objLightTouchesVolume(const objLIGHT_RECORD& light, const m3dBOX& box)
{
    if (light.type == objLIGHT_REC_SPOT && light.radius < objLIGHT_WIDE_CONE) {
        m3dSPHERE sphere;
        box.GetBoundingSphere(sphere);
        return objLightTouchesSphere(light, sphere);
    }
    const bool ranged = light.type == objLIGHT_REC_SPOT || light.type == objLIGHT_REC_POINT;
    if (!ranged || light.falloff == objLIGHT_FALLOFF_NO)
        return true;
    m3dBOX grown = box;
    grown.Inflate(objLightOuterRadius(light));
    return grown.Contains(LightRow(light, 3));
}

bool objLightInFrustum(const objLIGHT_RECORD& light, const m3dFRUSTUM& frustum)
{
    if (light.falloff == objLIGHT_FALLOFF_NO)
        return true;
    if (light.type == objLIGHT_REC_POINT)
        return !frustum.IsSphereOutside(LightRow(light, 3), objLightOuterRadius(light));
    if (light.type == objLIGHT_REC_SPOT) {
        m3dOBOX bounds;
        if (!objLightBounds(light, bounds))
            return true;
        m3dV corners[8];
        bounds.GetCorners(corners);
        return !frustum.ArePointsOutside(corners, 8);
    }
    return true;
}

bool objLightBounds(const objLIGHT_RECORD& light, m3dOBOX& out)
{
    if (light.falloff == objLIGHT_FALLOFF_NO || light.type == objLIGHT_REC_NO_POSITION)
        return false;
    const m3dV pos = LightRow(light, 3);
    const float outer = objLightOuterRadius(light);
    if (light.type == objLIGHT_REC_POINT) {
        out.Set(pos - m3dV{outer, outer, outer}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                {2.0f * outer, 2.0f * outer, 2.0f * outer});
        return true;
    }
    const m3dV x = LightRow(light, 0), y = LightRow(light, 1), z = LightRow(light, 2);
    if (light.type == objLIGHT_REC_BOX) {
        const m3dV& half = light.box[2];
        out.Set(pos - x * half.x - y * half.y - z * half.z, x, y, z, half * 2.0f);
        return true;
    }
    float c = light.radius;
    if (light.type == objLIGHT_REC_SPOT)
        c = outer * std::min(std::tan(light.radius * 0.5f * m3dDEG_TO_RAD), 1.0f);
    else if (light.type != objLIGHT_REC_TUBE)
        return false;
    out.Set(pos - x * c - y * c, x, y, z, {2.0f * c, 2.0f * c, outer});
    return true;
}
