/*
 * Weighs the scene's lights against a particle emitter and packs the one that lights it into two
 * rows of four floats. Per-view snapshots from the light manager are read twice: as keys that name
 * the selected lights, and as descriptors that partFindStrongestLight compares for an emitter.
 * Both keep the snapshot's order, because slot j also indexes the visibility values on the
 * emitter's light record. An emitter not flagged for dynamic light takes its light from its own
 * description instead.
 */
#include "engine/fx/part_light_vis_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"

namespace {

// The emitter's box in the world; false for a record without a valid box.
bool LightSceneWorldBox(const partEMITTER& record, m3dBOX& out)
{
    if (!record.box.IsValid())
        return false;
    out = record.box;
    if (record.flags2 & partFLAG2_LOCAL_SPACE)
        record.box.FromTransformedBox(record.localMatrix, out);
    return true;
}

// Lights that fail this test skip the range rejection and attenuation, and are packed with radius
// 0.
bool LightSceneIsLocal(const objLIGHT_DESC& light)
{
    return light.type != objLIGHT_NO_ATTENUATION && light.type != objLIGHT_DIRECT && light.hasRange != 0;
}

// The light's strength at the box of centre c and half diagonal r (0: it
// does not reach it).
float LightSceneStrength(const objLIGHT_DESC& light, const m3dBOX& box, const m3dV& c, float r, float factor)
{
    const float intensity = light.intensity[0] * light.intensity[1] * light.multiplier;
    float strength = intensity * (light.r + light.g + light.b) * factor * 0.33333334f;
    if (LightSceneIsLocal(light)) {
        const float range = light.GetRadius();
        const m3dV at = light.GetPosition();
        if ((c - at).Length() > range + r)
            return 0.0f;
        // The sphere test alone lets long thin boxes through. With range 1, a box of half extents
        // (0, 10, 0) centred 5 away along x passes it (5 <= 11) but is rejected here, since 5 > 2.
        const float reach = 2.0f * range;
        if (box.max.x < at.x - reach || box.min.x > at.x + reach || box.max.y < at.y - reach ||
            box.min.y > at.y + reach || box.max.z < at.z - reach || box.min.z > at.z + reach)
            return 0.0f;
        strength *= light.GetAttenuation(c);
    }
    // An infinite strength would beat every other light, so it counts as none.
    return std::isfinite(strength) ? strength : 0.0f;
}

// A cycled curve wraps at its last key: with that key at 3, t = 7 is evaluated at 1. Otherwise t
// reaches the spline unchanged.
float LightSceneCurve(const partVALUE& value, float t, bool cycled)
{
    if (!value.spline)
        return value.value;
    const int keys = value.spline->GetKeyCount();
    if (cycled && keys > 0) {
        const float last = value.spline->GetKeyTime(keys - 1);
        if (last > 0.0f)
            t = std::fmod(std::max(t, 0.0f), last);
    }
    return value.spline->Evaluate(t);
}

// A spline counts as set even if it evaluates to zero; the fourth colour component is not
// considered.
bool LightSceneHasLight1(const DParticles& d)
{
    const partCOLOR_VALUE& colour = d.lightColor;
    const bool colourSet =
        colour.spline || colour.value[0] != 0.0f || colour.value[1] != 0.0f || colour.value[2] != 0.0f;
    return d.lightRadius.spline || d.lightRadius.value != 0.0f || colourSet;
}

}   // namespace

// The kind plus one sits above the low 16 bits, so kind 0 with id 5 gives 0x10005, and kind 0 with
// id 0 is still nonzero.
uint32_t partLightKey(const objLIGHT_DESC& light) { return (uint32_t(light.kind) + 1u) << 16 | light.id; }

partLIGHT_SELECTION partSelectionOfLights(const objLIGHT_DESC* lights, int32_t count)
{
    partLIGHT_SELECTION selection;
    selection.count = lights ? std::clamp(count, 0, partVIEW_LIGHTS) : 0;
    for (int32_t j = 0; j < selection.count; ++j)
        selection.lights[j] = partLightKey(lights[j]);
    return selection;
}

int32_t partSelectSceneLights(const objLIGHT_MNG* lights, partLIGHT_SELECTION out[partLIGHT_VIEWS])
{
    if (!out)
        return 0;
    // Cleared before any early exit, so views beyond the camera count don't keep an older
    // selection.
    for (int32_t v = 0; v < partLIGHT_VIEWS; ++v)
        out[v] = partLIGHT_SELECTION();
    if (!lights)
        return 0;
    const int32_t views = std::clamp(lights->GetCameraCount(), 0, std::min(partLIGHT_VIEWS, objLIGHT_MNG::kCameras));
    for (int32_t v = 0; v < views; ++v) {
        const auto& list = lights->GetShadowSnapshot(v);
        out[v] = partSelectionOfLights(list.desc, list.count);
    }
    return views;
}

// The result points at the manager's descriptors and is usable only as long as those snapshots
// are.
partSCENE_LIGHTS partSceneLightsOfView(const objLIGHT_MNG* lights, int32_t view)
{
    partSCENE_LIGHTS out;
    if (!lights || view < 0 || view >= std::min(partLIGHT_VIEWS, objLIGHT_MNG::kCameras))
        return out;
    const auto& ordinary = lights->GetLightSnapshot(view);
    const auto& selected = lights->GetShadowSnapshot(view);
    out.ordinary = ordinary.desc;
    out.ordinaryCount = std::clamp(ordinary.count, 0, objLIGHT_MNG::kMaxLights);
    out.selected = selected.desc;
    out.selectedCount = std::clamp(selected.count, 0, objLIGHT_MNG::kMaxShadows);
    return out;
}

const objLIGHT_DESC* partFindStrongestLight(const partEMITTER& record, int32_t view, const partSCENE_LIGHTS& lights,
                                            float& factor)
{
    factor = 1.0f;
    m3dBOX box;
    if (!LightSceneWorldBox(record, box))
        return nullptr;
    m3dV c;
    box.GetCenter(c);
    const float r = (box.max - box.min).Length() * 0.5f;
    const objLIGHT_DESC* best = nullptr;
    float bestStrength = 0.0f;
    float bestFactor = 1.0f;
    const auto consider = [&](const objLIGHT_DESC& light, float f) {
        const float strength = LightSceneStrength(light, box, c, r, f);
        // Strictly greater: a tie keeps the earlier light, ordinary ones first, and a light of
        // zero strength is never chosen.
        if (strength > bestStrength) {
            best = &light;
            bestStrength = strength;
            bestFactor = f;
        }
    };
    for (int32_t i = 0; lights.ordinary && i < lights.ordinaryCount; ++i)
        consider(lights.ordinary[i], 1.0f);
    // Selected lights are scaled by their visibility for this emitter: strength 1.0 at visibility
    // 0.5 loses to an ordinary light of 0.6. Without a light record they are not considered.
    const partLIGHT_RECORD* own = record.lightRecord.get();
    if (own && view >= 0 && view < partLIGHT_VIEWS)
        for (int32_t j = 0; lights.selected && j < std::min(lights.selectedCount, partVIEW_LIGHTS); ++j)
            consider(lights.selected[j], own->value[view][j]);
    if (best)
        factor = bestFactor;
    return best;
}

// Row 0 holds position and radius, row 1 colour and factor. All zeros means no light, which is
// also the result when a dynamic-light emitter finds none; its description's light is not a
// fallback.
void partEmitterLightRegisters(const partEMITTER& record, int32_t view, const partSCENE_LIGHTS& lights, float out[2][4])
{
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t k = 0; k < 4; ++k)
            out[i][k] = 0.0f;
    const DParticles* d = record.desc;
    if (!d)
        return;
    if (d->flags & partDESC_USE_DYNAMIC_LIGHT) {
        float factor = 1.0f;
        const objLIGHT_DESC* light = partFindStrongestLight(record, view, lights, factor);
        if (!light || !(factor > 0.0f))
            return;
        const m3dV at = light->GetPosition();
        const float intensity = light->intensity[0] * light->intensity[1] * light->multiplier;
        out[0][0] = at.x;
        out[0][1] = at.y;
        out[0][2] = at.z;
        // Radius 0 marks a light without range, so a ranged one is kept at 0.001 or more.
        out[0][3] = LightSceneIsLocal(*light) ? std::max(light->GetRadius(), 0.001f) : 0.0f;
        out[1][0] = light->r * intensity;
        out[1][1] = light->g * intensity;
        out[1][2] = light->b * intensity;
        // The colour is left unscaled by visibility; the factor travels separately.
        out[1][3] = factor;
        return;
    }
    if (!LightSceneHasLight1(*d))
        return;
    // The offset is added before the matrix is applied, so in local space both it and the emitter
    // position are transformed together.
    m3dV at = d->lightPos + record.position;
    if (record.flags2 & partFLAG2_LOCAL_SPACE)
        record.localMatrix.TransformPoint(at);
    float colour[4] = {d->lightColor.value[0], d->lightColor.value[1], d->lightColor.value[2], d->lightColor.value[3]};
    if (d->lightColor.spline)
        d->lightColor.spline->Evaluate(record.emitterTime, colour);
    out[0][0] = at.x;
    out[0][1] = at.y;
    out[0][2] = at.z;
    out[0][3] = std::max(LightSceneCurve(d->lightRadius, record.emitterTime, d->lightIsCycled), 0.001f);
    // Description colours are on a 0 to 255 scale, so 127.5 becomes 0.5; scene light colours above
    // are not divided.
    for (int32_t k = 0; k < 3; ++k)
        out[1][k] = colour[k] * (1.0f / 255.0f);
    out[1][3] = 1.0f;
}
