// Reading the baked light of a surface point (fx_light_sample.h).
#include "engine/fx/fx_light_sample.h"

#include <algorithm>
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/obj_ambient.h"
#include "engine/obj/obj_light_mng.h"

namespace {

// The brightest a decoded lightmap colour can be (0.5 / (1/255)^4 is far
// above it; such texels are damage, not light).
constexpr float kSurfaceLightMax = 64.0f;

float SurfaceLightHold(float v, float high) { return std::isfinite(v) ? std::clamp(v, 0.0f, high) : 0.0f; }

}   // namespace

bool fxReadHitLight(const cdtRESULT& hit, fxSURFACE_LIGHT& out)
{
    out = fxSURFACE_LIGHT{};
    float tint[4];
    float colour[4];
    float alpha = 0.0f;
    float maxIntensity = 1.0f;
    // Only a mesh face carries a lightmap; the other kinds' index and face
    // name no surface point.
    if (!(hit.flags & cdtKIND_FACE) || !hit.GetSurfaceSample(tint, nullptr, colour, &alpha, &maxIntensity))
        return false;
    float brightest = 0.0f;
    for (int ch = 0; ch < 3; ++ch) {
        out.colour[ch] = SurfaceLightHold(colour[ch], kSurfaceLightMax);
        brightest = std::max(brightest, out.colour[ch]);
    }
    out.colour[3] = 1.0f;
    out.weight = SurfaceLightHold(alpha, 1.0f);
    out.intensity =
        maxIntensity > 1e-6f && std::isfinite(maxIntensity) ? SurfaceLightHold(brightest / maxIntensity, 1.0f) : 0.0f;
    // The direction needs the surface's tangent frame; the face normal
    // stands in for it on surfaces without one.
    m3dV direction{0.0f, 1.0f, 0.0f};
    if (!hit.GetSurfaceSample(tint, &direction, nullptr, nullptr, nullptr) || !direction.IsFinite())
        hit.GetNormal(direction);
    out.direction = direction;
    return true;
}

bool fxReadLightNear(const m3dV& point, float radius, cdtFILTER& filter, fxSURFACE_LIGHT& out)
{
    out = fxSURFACE_LIGHT{};
    if (!point.IsFinite() || !std::isfinite(radius) || !(radius > 0.0f))
        return false;
    cdtRESULT nearest;
    if (!cdtWORLD::ClosestPointInSphere(point, radius, &filter, &nearest) || !nearest.IsHit())
        return false;
    return fxReadHitLight(nearest, out);
}

void fxReadAmbientLayers(const m3dV& normal, float indoor[4], float outdoor[4])
{
    for (int ch = 0; ch < 4; ++ch)
        indoor[ch] = outdoor[ch] = 0.0f;
    const objLIGHT_MNG* lights = objLIGHT_MNG::Get();
    if (!lights)
        return;
    objAMBIENT ambient;
    lights->GetAmbient(0, ambient);
    m3dV n = normal;
    if (!n.IsFinite() || !n.Normalize())
        n = m3dV{0.0f, 1.0f, 0.0f};
    objAMBIENT::Evaluate(n, &ambient.colours[objAMBIENT::kIndoor], indoor);
    objAMBIENT::Evaluate(n, &ambient.colours[objAMBIENT::kOutdoor], outdoor);
}

void fxMixSurfaceLight(const fxSURFACE_LIGHT& light, const float indoor[4], const float outdoor[4], float out[4])
{
    const float w = light.weight;
    for (int ch = 0; ch < 4; ++ch)
        out[ch] = (1.0f - w) * indoor[ch] + w * outdoor[ch] + light.colour[ch];
}
