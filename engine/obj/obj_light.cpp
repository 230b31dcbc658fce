#include "engine/obj/obj_light.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"

float objLIGHT_DESC::GetAttenuation(const m3dV& point) const
{
    if (type == objLIGHT_NO_ATTENUATION)
        return 1.0f;
    const float d2 = (point - GetPosition()).LengthSq();
    if (d2 < 1e-6f)
        return 1.0f;
    const float radius = GetRadius();
    if (radius <= 0.0f)
        return 1.0f;
    if (!hasRange)
        return radius * radius / (radius * radius + d2);
    const float d = std::sqrt(d2);
    return d >= radius ? 0.0f : 1.0f - d / radius;
}

float objLIGHT::GetIntensityAt(const m3dV& point) const
{
    return desc ? desc->intensity[0] * desc->intensity[1] * desc->GetAttenuation(point) : 0.0f;
}

void objLightFalloffCurve(float outer, float inner, bool off, float out[3])
{
    if (off) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    if (!(outer > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // The curve's shape constant: f(x) = (D + 1) / (k1 x^2 + 1) - D.
    const double shape = 0.5;
    const double r = outer;
    double k0 = shape + 1.0;
    const double k1 = ((shape + 1.0) / shape - 1.0) / (r * r);
    double k2 = -shape;
    const double x0 = std::max(0.0, std::min(r - 0.1, double(inner)));
    double v = k0 / (k1 * x0 * x0 + 1.0) + k2;
    if (v >= 1.0)
        v = 1.0;
    // x0 lies below outer, so v > 0 but for rounding at huge radii.
    if (v < 1e-6)
        v = 1e-6;
    k0 /= v;
    k2 /= v;
    out[0] = float(k0);
    out[1] = float(k1);
    out[2] = float(k2);
}

bool objLIGHT_DESC::TouchesBox(const m3dBOX& box) const
{
    if (!hasRange || (type != objLIGHT_POINT && type != objLIGHT_SPOT))
        return true;
    const m3dV p = GetPosition();
    const float radius = GetRadius();
    float d2 = 0.0f;
    const float c[3] = {p.x, p.y, p.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        const float e = c[a] < lo[a] ? lo[a] - c[a] : c[a] > hi[a] ? c[a] - hi[a] : 0.0f;
        d2 += e * e;
    }
    return d2 <= radius * radius;
}

objLIGHT::objLIGHT(objLIGHT_DESC* description, bool ownsDesc) : desc(description), m_ownsDesc(ownsDesc) {}

objLIGHT::~objLIGHT()
{
    if (m_ownsDesc)
        delete desc;
}

void objLIGHT::Release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        delete this;
}

bool objLIGHT::IsVisibleFrom(const m3dCAMERA& camera)
{
    if ((flags & 0x40) || !desc)
        return false;
    if (owner && owner->IsHidden())
        return false;
    const m3dV p = desc->GetPosition();
    if (farLimits[0] < 2000000.0f) {
        const float d = (p - camera.GetPosition()).Length();
        if (d > farLimits[1])
            return false;
        float fade = 1.0f;
        if (d > farLimits[0] && farLimits[1] > farLimits[0])
            fade = (farLimits[1] - d) / (farLimits[1] - farLimits[0]);
        desc->radiusFactor[1] = fade;
    }
    const float radius = desc->GetRadius();
    if (radius < minRadius)
        return false;
    return camera.TestSphere(p.x, p.y, p.z, radius) < 0;
}

void objLIGHT::SetFlags(bool on, uint32_t bits)
{
    if (on)
        flags |= bits;
    else
        flags &= ~(bits | 0x200u);
}

objLIGHT_REGISTRY& objLIGHT_REGISTRY::Get()
{
    static objLIGHT_REGISTRY registry;
    return registry;
}

void objLIGHT_REGISTRY::Add(int list, void* item)
{
    m_lock.Enter();
    m_lists[list & 1].Push(item);
    m_lock.Leave();
}

int32_t objLIGHT_REGISTRY::Count(int list)
{
    m_lock.Enter();
    const int32_t n = m_lists[list & 1].Count();
    m_lock.Leave();
    return n;
}

void objLIGHT_REGISTRY::Clear()
{
    m_lock.Enter();
    m_lists[0].Clear();
    m_lists[1].Clear();
    m_lock.Leave();
}
