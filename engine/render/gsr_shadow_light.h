// Shadow light records: the shadow-map system's copy of a shadow-casting
// light for one camera (gsSM_LIGHT), the fixed lights whose static casters
// a level precomputed (gsSM_STATIC_LIGHT), how the two are matched, and the
// rules that size a light's maps and cut a directional light's view into
// splits.
//
// The records are plain data written while a frame is prepared; nothing
// here takes a lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
struct objLIGHT_DESC;

// Kinds of shadow light.
enum : int32_t {
    gsSM_KIND_NONE = 0,
    gsSM_KIND_DIRECTIONAL = 1,
    gsSM_KIND_POINT = 2,
    gsSM_KIND_SPOT = 3,
};

constexpr int32_t gsSM_NAME_SIZE = 64;
constexpr int32_t gsSM_SIZE_CLASSES = 5;
constexpr float gsSM_MAX_RANGE = 5000.0f;

// Map edge of a size class (0..4, larger indices taken as 4).
int32_t gsSmMapSize(int32_t sizeClass);

struct gsSM_LIGHT {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction = {-0.35f, -0.9f, -0.25f};   // normalised by the constructor
    float range = 50.0f;
    float boundingRadius = 50.0f;
    float coneAngle = 1.0f;   // radians
    m3dV colour = {1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    int32_t kind = gsSM_KIND_NONE;
    char name[gsSM_NAME_SIZE] = {};
    float nearDistance = -1.0f;
    int32_t sizeIndex = 1;
    float shadowDistance = 75.0f;
    float splitDistance = -1.0f;
    int32_t splitCount = -1;
    float blurScale = 1.0f;
    float innerRange = 0.0f;
    float sizeFalloff = 1.0f;
    float lodScale = 1.0f;
    float bounds[6] = {};   // the light's shadow bounds, min then max
    // The static link.
    int32_t staticFlag = 0;
    uint8_t noStaticRecord = 1;
    uint8_t forceFarCasters = 0;
    int32_t staticIndex = -1;
    uint8_t needsDynamicMap = 1;
    uint8_t valid = 0;

    gsSM_LIGHT();
    // Fills the record from the light's description and its shadow
    // settings (objLIGHT_SHADOW): range and bounding radius (the light's radius times both
    // radius factors) capped at 5000, the intensity the product of both
    // intensity factors, the cone angle in
    // radians from at most 140 degrees, the colour premultiplied by the
    // intensity, the kind from the light type, the near distance (negative
    // 1, below 0.02 raised to it), the size index clamped to 0..4, the
    // shadow distance to 5..1000, the split count above 4 made 5 (a point
    // light at most 2), the inner range (the fall-off start, scaled like the
    // radius) at most range - 0.1. The static link
    // is left for the caller; valid is set.
    void FromLight(const objLIGHT_DESC& light);
};

// A light type of the light list (objLIGHT_...) as a shadow light kind.
int32_t gsSmKindOfLightType(int32_t type);

// 256 domain bits, bit j for the level's domain j.
struct gsSM_DOMAIN_MASK {
    uint32_t words[8] = {};
};

// The casters of one list of a static light; vectors run in parallel.
struct gsSM_CASTER_LIST {
    dsVECTOR<m3dOBJECT*> objects;   // owned by the record
    dsVECTOR<m3dBOX> boxes;
    dsVECTOR<gsSM_DOMAIN_MASK> domains;
    dsVECTOR<uint8_t> faces;       // point lights with a clear dynamic flag only
    dsVECTOR<dsSTRING> textures;   // transhole casters: the texture each is drawn with
};

struct gsSM_STATIC_LIGHT {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float coneAngle = 0.0f;
    int32_t kind = gsSM_KIND_NONE;
    char name[gsSM_NAME_SIZE] = {};
    // Set: the record also matches its light by name, and the light still
    // gets a fully dynamic map.
    int32_t dynamicFlag = 0;
    gsSM_CASTER_LIST opaque;
    gsSM_CASTER_LIST transhole;

    gsSM_STATIC_LIGHT() = default;
    ~gsSM_STATIC_LIGHT() { DestroyCasters(); }
    gsSM_STATIC_LIGHT(const gsSM_STATIC_LIGHT&) = delete;
    gsSM_STATIC_LIGHT& operator=(const gsSM_STATIC_LIGHT&) = delete;

    // The light description taken from a light record.
    void DescribeFrom(const gsSM_LIGHT& light);
    // Whether the record stands for the light: equal kinds; then, with the
    // dynamic flag set, equal names ignoring case; else directional lights
    // by direction (0.001 per component), point lights by position (squared
    // distance at most 1), spot lights by position, direction and cone angle
    // (0.001 each). A point or spot light must also not reach past the
    // stored range plus 0.1.
    bool Matches(const gsSM_LIGHT& light) const;
    // Whether the caster faces are stored (a point light, dynamic flag clear).
    bool HasFaces() const { return kind == gsSM_KIND_POINT && dynamicFlag == 0; }
    // The 32-bit tag of caster i of a list: the record index low, 0xFFFF or
    // (for a record with faces) 1 << (face + 2) high.
    uint32_t CasterTag(int32_t recordIndex, const gsSM_CASTER_LIST& list, int32_t i) const;
    // Deletes every caster object (with its children) and empties the lists.
    void DestroyCasters();
};

// The index of the first record that matches the light, or -1.
int32_t gsSmFindStaticLight(const dsVECTOR<gsSM_STATIC_LIGHT*>& records, const gsSM_LIGHT& light);

// The light's static link: the first matching record, or none. Without a
// match the light needs a dynamic map; with one it takes the record's
// dynamic flag and needs a dynamic map only when that is set.
void gsSmLinkStaticLight(gsSM_LIGHT& light, const dsVECTOR<gsSM_STATIC_LIGHT*>& records);

// Map size class of a light's size index: one more with two views (split
// screen or a stereo pair); at least 2 with the resolution setting 1,
// 4 with the setting 2; never above 4.
int32_t gsSmSizeIndex(int32_t index, bool twoViews, int32_t resolution);
// For point and spot lights: the light's size index grown by the
// truncation of 1.5 x falloff x distance / max(15, inner range / 2 +
// bounding radius), then gsSmSizeIndex.
int32_t gsSmSizeIndexByDistance(const gsSM_LIGHT& light, float cameraDistance, bool twoViews, int32_t resolution);

// The splits of a directional light: its count, or for -1 4 (5 when the
// shadow distance exceeds 150); 0 none.
int32_t gsSmSplitCount(const gsSM_LIGHT& light);
// The split ends from near to far (count + 1 values, the first near):
// a 0.95 mix of the logarithmic and 0.05 of the uniform distribution.
void gsSmSplitDistances(float nearDistance, float farDistance, int32_t count, float* out);

// The filter factor of a light view: 1.7 without the soft filter; with it
// the blur scale times 2.7 for point lights, else times the view's factor
// (1.0, 1.6, 1.3, 1.1 by view index capped at 3; 2.0 for view 0 of a spot
// light), at least 1, times 1.7, and times 3 more for view 0 of a
// directional light.
float gsSmFilterFactor(const gsSM_LIGHT& light, int32_t view, bool softFilter);

// The adaptive quality counter: up by one above 27 frames per second, down
// by one otherwise; held to 0..50. Crossing below 0 sets the simple filter,
// above 50 clears it.
struct gsSM_ADAPTIVE {
    int32_t counter = 50;
    bool simpleFilter = false;
    void Step(float framesPerSecond);
};
