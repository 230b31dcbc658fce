/*
 * Copies a light's description into a bounded shadow record, links it to a precomputed static
 * record, and derives map sizes, split distances and filter widths from it. FromLight comes first,
 * because matching and the sizing rules read the fields it fills. Linking then searches the static
 * records in order and sets the flags that tell whether a dynamic map is needed. The adaptive
 * counter stands apart and keeps its own state from step to step.
 */
#include "engine/render/gsr_shadow_light.h"

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32_t kMapSizes[gsSM_SIZE_CLASSES] = {1024, 720, 512, 384, 256};
constexpr float kDegToRad = 0.017453292f;
constexpr float kFilterScale = 1.7f;
constexpr float kViewFactors[4] = {1.0f, 1.6f, 1.3f, 1.1f};

bool Near(const m3dV& a, const m3dV& b, float tolerance)
{
    // The tolerance applies to each axis on its own and includes the limit, so the accepted region
    // is a box, not a sphere.
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The unit vector of v in full precision (the records must not depend on
// the processor's square-root estimate); v itself when it has no length.
m3dV Unit(const m3dV& v)
{
    const float length = std::sqrt(v.LengthSq());
    return length > 0.0f ? v * (1.0f / length) : v;
}

void CopyName(char (&out)[gsSM_NAME_SIZE], const char* text)
{
    // Clearing the whole buffer and copying at most 63 characters keeps the name terminated; a
    // null text gives an empty name.
    std::memset(out, 0, sizeof out);
    if (text)
        std::memcpy(out, text, strnlen(text, gsSM_NAME_SIZE - 1));
}

}   // namespace

// A negative class is taken as 0, giving 1024.
int32_t gsSmMapSize(int32_t sizeClass) { return kMapSizes[std::clamp(sizeClass, 0, gsSM_SIZE_CLASSES - 1)]; }

// The default direction is about 0.9975 long, so it is normalised here.
gsSM_LIGHT::gsSM_LIGHT() { direction = Unit(direction); }

int32_t gsSmKindOfLightType(int32_t type)
{
    switch (type) {
    case objLIGHT_DIRECT: return gsSM_KIND_DIRECTIONAL;
    case objLIGHT_POINT: return gsSM_KIND_POINT;
    case objLIGHT_SPOT: return gsSM_KIND_SPOT;
    default: return gsSM_KIND_NONE;
    }
}

void gsSM_LIGHT::FromLight(const objLIGHT_DESC& light)
{
    const objLIGHT_SHADOW& shadow = light.shadow;
    position = light.GetPosition();
    direction = Unit(light.GetDirection());
    const float scale = light.radiusFactor[0] * light.radiusFactor[1];
    range = std::min(light.GetRadius(), gsSM_MAX_RANGE);
    boundingRadius = range;
    coneAngle = std::min(light.coneAngle, 140.0f) * kDegToRad;
    intensity = light.intensity[0] * light.intensity[1];
    colour = m3dV{light.r, light.g, light.b} * intensity;
    kind = gsSmKindOfLightType(light.type);
    CopyName(name, light.name.CStr());
    // A negative setting selects 1, while 0 is raised to 0.02, so the near distance stays
    // positive.
    nearDistance = shadow.nearDistance < 0.0f ? 1.0f : std::max(shadow.nearDistance, 0.02f);
    sizeIndex = std::clamp(shadow.sizeIndex, 0, gsSM_SIZE_CLASSES - 1);
    shadowDistance = std::clamp(shadow.shadowDistance, 5.0f, 1000.0f);
    splitDistance = shadow.splitDistance;
    // Only counts above 4 change: 7 becomes 5, and -1 passes through, also for a point light
    // below, as the request for an automatic count.
    splitCount = shadow.splitCount > 4 ? 5 : shadow.splitCount;
    if (kind == gsSM_KIND_POINT)
        splitCount = std::min(splitCount, 2);
    blurScale = shadow.blurScale;
    // The inner range ends at least 0.1 before the outer one: with a range of 10 it is at most
    // 9.9.
    innerRange = std::min(light.startRadius * scale, range - 0.1f);
    sizeFalloff = shadow.sizeFalloff;
    lodScale = shadow.lodScale;
    std::memcpy(bounds, shadow.bounds, sizeof bounds);
    forceFarCasters = shadow.forceFarCasters;
    valid = 1;
}

void gsSM_STATIC_LIGHT::DescribeFrom(const gsSM_LIGHT& light)
{
    position = light.position;
    direction = light.direction;
    range = light.range;
    coneAngle = light.coneAngle;
    kind = light.kind;
    CopyName(name, light.name);
}

bool gsSM_STATIC_LIGHT::Matches(const gsSM_LIGHT& light) const
{
    if (kind != light.kind)
        return false;
    // A name match accepts the light at once, without comparing place or range; a different name
    // still leaves the geometric tests below.
    if (dynamicFlag != 0 && strcasecmp(name, light.name) == 0)
        return true;
    bool same = false;
    switch (kind) {
    // Directional lights return here and so skip the range test at the end.
    case gsSM_KIND_DIRECTIONAL: return Near(direction, light.direction, 0.001f);
    case gsSM_KIND_POINT: same = (light.position - position).LengthSq() <= 1.0f; break;
    case gsSM_KIND_SPOT:
        same = Near(position, light.position, 0.001f) && Near(direction, light.direction, 0.001f) &&
               std::fabs(coneAngle - light.coneAngle) <= 0.001f;
        break;
    default: return false;
    }
    // A record of range 20 accepts a light reaching up to 20.1, but not a longer one, whose extra
    // reach the record does not cover.
    return same && light.range <= range + 0.1f;
}

uint32_t gsSM_STATIC_LIGHT::CasterTag(int32_t recordIndex, const gsSM_CASTER_LIST& list, int32_t i) const
{
    uint32_t high = 0xFFFFu;
    // Face 2 gives 1 << 4, so record 3 yields the tag 0x00100003. A record without faces, or an
    // index outside the face list, keeps 0xFFFF in the high half.
    if (HasFaces() && i >= 0 && i < list.faces.Count())
        high = 1u << (list.faces[i] + 2);
    return (high << 16) | (uint32_t(recordIndex) & 0xFFFFu);
}

void gsSM_STATIC_LIGHT::DestroyCasters()
{
    for (gsSM_CASTER_LIST* list : {&opaque, &transhole}) {
        for (m3dOBJECT* object : list->objects)
            m3dOBJECT::DeleteTree(object);
        // Emptying the lists after the deletion drops the dangling pointers, so a later call, such
        // as the destructor's, finds nothing to delete.
        list->objects.Clear();
        list->boxes.Clear();
        list->domains.Clear();
        list->faces.Clear();
        list->textures.Clear();
    }
}

int32_t gsSmFindStaticLight(const dsVECTOR<gsSM_STATIC_LIGHT*>& records, const gsSM_LIGHT& light)
{
    for (int32_t i = 0; i < records.Count(); ++i) {
        if (records[i]->Matches(light))
            return i;
    }
    return -1;
}

void gsSmLinkStaticLight(gsSM_LIGHT& light, const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    light.staticIndex = gsSmFindStaticLight(records, light);
    // The missing link must return before the index is used on the records below.
    if (light.staticIndex < 0) {
        light.noStaticRecord = 1;
        light.staticFlag = 0;
        light.needsDynamicMap = 1;
        return;
    }
    light.noStaticRecord = 0;
    light.staticFlag = records[light.staticIndex]->dynamicFlag;
    light.needsDynamicMap = light.staticFlag != 0 ? 1 : 0;
}

int32_t gsSmSizeIndex(int32_t index, bool twoViews, int32_t resolution)
{
    // The step for two views comes before the resolution rule: index 1 becomes 2, which setting 1
    // leaves alone, while setting 2 replaces any index with 4.
    if (twoViews)
        ++index;
    if (resolution == 1)
        index = std::max(index, 2);
    else if (resolution == 2)
        index = 4;
    return std::clamp(index, 0, gsSM_SIZE_CLASSES - 1);
}

int32_t gsSmSizeIndexByDistance(const gsSM_LIGHT& light, float cameraDistance, bool twoViews, int32_t resolution)
{
    // The floor of 15 keeps the divisor positive and stops small lights from shrinking their maps
    // too quickly.
    const float reach = std::max(15.0f, light.innerRange * 0.5f + light.boundingRadius);
    // With an inner range of 10, a bounding radius of 50 and a fall-off of 1, the reach is 55; a
    // camera 110 away gives a growth of 3, so size index 1 becomes 4.
    const float grow = 1.5f * light.sizeFalloff * cameraDistance / reach;
    // The growth is bounded before the cast: a far camera or a large
    // fall-off must not overflow the index.
    const int32_t step = static_cast<int32_t>(std::clamp(grow, -float(gsSM_SIZE_CLASSES), float(gsSM_SIZE_CLASSES)));
    return gsSmSizeIndex(light.sizeIndex + step, twoViews, resolution);
}

int32_t gsSmSplitCount(const gsSM_LIGHT& light)
{
    if (light.splitCount == -1)
        return light.shadowDistance > 150.0f ? 5 : 4;
    return std::clamp(light.splitCount, 0, 5);
}

void gsSmSplitDistances(float nearDistance, float farDistance, int32_t count, float* out)
{
    // The logarithmic part divides by the near distance, so a near distance of 0 needs this floor;
    // the uniform part keeps the value as given.
    const float nearClamped = std::max(nearDistance, 0.001f);
    out[0] = nearDistance;
    for (int32_t i = 1; i <= count; ++i) {
        const float t = float(i) / float(count);
        const float logarithmic = nearClamped * std::pow(farDistance / nearClamped, t);
        const float uniform = nearDistance + (farDistance - nearDistance) * t;
        // For near 1, far 100 and two splits, the middle end is 0.95 * 10 + 0.05 * 50.5 = 12.025.
        out[i] = 0.95f * logarithmic + 0.05f * uniform;
    }
}

float gsSmFilterFactor(const gsSM_LIGHT& light, int32_t view, bool softFilter)
{
    if (!softFilter)
        return kFilterScale;
    float factor = 0.0f;
    if (light.kind == gsSM_KIND_POINT)
        factor = light.blurScale * 2.7f;
    else if (light.kind == gsSM_KIND_SPOT && view == 0)
        factor = light.blurScale * 2.0f;
    else
        factor = light.blurScale * kViewFactors[std::clamp(view, 0, 3)];
    // The floor of 1 applies before the scale: a directional light's view 0 with blur scale 0.5
    // goes from 0.5 to 1, then 1.7, then 5.1.
    factor = std::max(factor, 1.0f) * kFilterScale;
    if (light.kind == gsSM_KIND_DIRECTIONAL && view == 0)
        factor *= 3.0f;
    return factor;
}

void gsSM_ADAPTIVE::Step(float framesPerSecond)
{
    // Between the two limits the flag keeps its value, so brief dips do not toggle the filter:
    // from 50 it takes 51 slow steps in a row to reach -1 and switch. Exactly 27 counts as slow.
    counter += framesPerSecond > 27.0f ? 1 : -1;
    if (counter > 50) {
        counter = 50;
        simpleFilter = false;
    } else if (counter < 0) {
        counter = 0;
        simpleFilter = true;
    }
}
