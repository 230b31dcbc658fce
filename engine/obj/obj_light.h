// Scene lights as the light manager (obj_light_mng.h) reads them: the light
// description objLIGHT_DESC, the light objLIGHT that the manager's table
// holds, and the light registry's two lists.
//
// The least of each: the fields and operations the manager uses. The
// lights' own frame work (update, preparation, object notices) does
// nothing yet; the owners complete them in place.
//
// A light's reference count is interlocked; the rest of a light is written
// by the thread that prepares the frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"

class m3dCAMERA;
class m3dOBJECT;
class objINSTANCE;
class txmTEXTURE;

// Light types of the light list and the shader records. Scene light
// records number theirs as the scene file does (objLIGHT_REC_..., where 3 is
// a tube); vidShaderLightType (vid_light_pack.h) converts.
enum : int32_t {
    objLIGHT_POINT = 0,
    objLIGHT_SPOT = 1,
    objLIGHT_NO_ATTENUATION = 2,
    objLIGHT_DIRECT = 3,
};
// Description flags.
inline constexpr uint8_t objLIGHTD_SHADOW = 0x1;        // casts a shadow map
inline constexpr uint8_t objLIGHTD_FROM_SCENE = 0x10;   // loaded with the scene
// Description kinds.
inline constexpr uint8_t objLIGHTD_STATIC = 0;
inline constexpr uint8_t objLIGHTD_DYNAMIC = 1;

// A light's shadow-map settings (its description's "SMParams"), with the
// defaults of a light that carries none.
struct objLIGHT_SHADOW {
    float nearDistance = -1.0f;     // "nearPlaneSM": near plane of its perspective views; negative: 1
    int32_t sizeIndex = 1;          // "smResolution": map size index, 0 "extra" .. 4 "low"
    float shadowDistance = 75.0f;   // "pssmDist": how far its split shadows reach
    float splitDistance = -1.0f;    // "pssmFarPlane": the directional eye distance; 0 or less: automatic
    int32_t splitCount = -1;        // "numSplits": -1 automatic
    float blurScale = 1.0f;         // "filterRadiusScale"
    float sizeFalloff = 1.0f;       // "resolutionReduceSpeed": the size index's growth with distance
    float lodScale = 1.0f;          // "distVisFactor": the casters' level-of-detail scale
    // "lightBBox": min x, y, z, then max x, y, z.
    float bounds[6] = {-2000000.0f, -2000000.0f, -2000000.0f, 2000000.0f, 2000000.0f, 2000000.0f};
    uint8_t forceFarCasters = 0;   // far casters in every view
};

class psSECTION;
// The settings from a light's "SMParams" section, each key missing or
// unreadable keeping its default: the resolution as a name ("extra" 0,
// "mid" 2, "lowmid" 3, "low" 4, anything else 1, without regard to case),
// "lightBBox" only when it has exactly 6 elements (each unreadable one 0).
objLIGHT_SHADOW objReadLightShadow(const psSECTION& settings);

struct objLIGHT_DESC {
    uint8_t flags = 0;
    uint8_t kind = objLIGHTD_STATIC;
    uint16_t id = 0;
    dsSTRING name;
    int32_t type = objLIGHT_POINT;
    int32_t hasRange = 1;   // 0: no finite volume
    m3dMATR matrix;         // its position row is the light's position
    float r = 1.0f, g = 1.0f, b = 1.0f;
    float intensity[2] = {1.0f, 1.0f};
    float baseRadius = 1.0f;
    float coneAngle = 45.0f;   // the outer cone, degrees
    float coneFactor = 0.0f;   // inner cone = coneAngle x coneFactor
    float radiusFactor[2] = {1.0f, 1.0f};
    float startRadius = 0.0f;   // where the fall-off starts; scaled like baseRadius
    int32_t priority = 0;
    int32_t shadowLimit = 1;   // shadow lights of one priority
    objLIGHT_SHADOW shadow;

    objLIGHT_DESC() { matrix.SetIdentity(); }

    void SetIdKind(uint16_t lightId, uint8_t lightKind)
    {
        id = lightId;
        kind = lightKind;
    }
    m3dV GetPosition() const { return {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }
    // The third axis of the matrix: where the light shines.
    m3dV GetDirection() const { return {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]}; }
    // base radius x both radius factors.
    float GetRadius() const { return baseRadius * radiusFactor[0] * radiusFactor[1]; }
    // (R + G + B) x both intensity factors x radius; lit above 1e-6.
    float GetBrightness() const { return (r + g + b) * intensity[0] * intensity[1] * GetRadius(); }
    bool IsLit() const { return GetBrightness() > 1e-6f; }
    // 1 for a light without attenuation and at the light's position; for a
    // light with range 0 past its radius, else 1 - d / radius; without
    // range radius^2 / (radius^2 + d^2).
    float GetAttenuation(const m3dV& point) const;
    // Whether the light's volume (the sphere of its radius, for point and
    // spot lights with range) meets the box; true for every other light.
    bool TouchesBox(const m3dBOX& box) const;
};

// The fall-off curve f(x) = k0 / (k1 x^2 + 1) + k2 of a light, with f(0) = 1
// and f(outer) = 0, rescaled so that it is 1 at outer - 0.1 clamped to
// [0, inner] (no rescale where it is 1 or above there); shaders get the
// three terms. With off: 0, 0, 1 (no fall-off). An outer radius of 0 or
// less lights nothing: 0, 0, 0.
void objLightFalloffCurve(float outer, float inner, bool off, float out[3]);

// objLIGHT::sampleFlags: the light reaches a lighting sample only while the
// sample's light set holds it (obj_light_set.h).
inline constexpr uint8_t objLIGHT_IN_LIGHT_SET = 0x1;

class objLIGHT {
public:
    // Count 1, flags 0, far limits 2,000,000 and 4,000,000, grace 1. With
    // ownsDesc the light deletes the description with itself.
    objLIGHT(objLIGHT_DESC* description, bool ownsDesc);
    ~objLIGHT();
    objLIGHT(const objLIGHT&) = delete;
    objLIGHT& operator=(const objLIGHT&) = delete;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the light at 0.
    void Release();
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // False for a light with flag 0x40 or whose owner instance is hidden;
    // past the far limit; below its minimum radius; or when its sphere
    // misses the camera's view volume. Between the two far limits the fade
    // is written into the description's second radius factor.
    bool IsVisibleFrom(const m3dCAMERA& camera);
    // On sets the bits; off clears them and 0x200.
    void SetFlags(bool on, uint32_t bits);
    void Update(float) {}
    void PrepareFrame() {}
    void NotifyObject(m3dOBJECT*) {}

    // The light at point: the description's two intensity factors times
    // its attenuation there; 0 without a description.
    float GetIntensityAt(const m3dV& point) const;

    uint32_t flags = 0;
    uint8_t sampleFlags = 0;   // objLIGHT_IN_LIGHT_SET
    objLIGHT_DESC* desc = nullptr;
    const objINSTANCE* owner = nullptr;
    txmTEXTURE* projected = nullptr;   // the projected texture (not held)
    int32_t grace = 1;
    float farLimits[2] = {2000000.0f, 4000000.0f};
    float minRadius = 0.0f;

private:
    std::atomic<int32_t> m_refCount{1};
    bool m_ownsDesc = false;
};

// The registry's two lists, under its own lock; the light manager clears
// both at scene-light load and at level teardown.
class objLIGHT_REGISTRY {
public:
    static objLIGHT_REGISTRY& Get();
    void Add(int list, void* item);
    int32_t Count(int list);
    void Clear();

private:
    osCRITICAL_SECTION m_lock;
    dsVECTOR<void*> m_lists[2];
};
