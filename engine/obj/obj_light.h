// Scene lights: the light description objLIGHT_DESC (the light's record),
// the light objLIGHT that the light manager's table holds (obj_light_mng.h)
// with its animated controllers, switching, fades, relevance test, lit-object
// filters and saved state, and the light visibility system
// objLIGHT_REGISTRY that refreshes objects' light lists (obj_light_set.h)
// under a budget of ray tests per call.
//
// A light's reference count is interlocked; the rest of a light is written
// by the thread that updates the frame. The visibility system's request
// lists change only under its own lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_value_ctrl.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"
#include "engine/video/txm_texture.h"

class fioFILE;
class m3dCAMERA;
class m3dOBJECT;
class m3dSPL;
class m3dVALUE_CTRL;
class objINSTANCE;
class objLIGHT_SET;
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
    uint8_t excludeGrass = 0;      // "excludeGrass": grass casts no shadow into its map
    uint8_t noShadowData = 0;      // "disableSMData": the light keeps no shadow-map data of its own
};

class psSECTION;
// The settings from a light's "SMParams" section, each key missing or
// unreadable keeping its default: the resolution as a name ("extra" 0,
// "mid" 2, "lowmid" 3, "low" 4, anything else 1, without regard to case),
// "lightBBox" only when it has exactly 6 elements (each unreadable one 0).
objLIGHT_SHADOW objReadLightShadow(const psSECTION& settings);
// The same over settings already held: each missing key keeps the value in
// out (the resolution reads "high" when missing). A resolution name outside
// the table logs one line naming the light (lightName) when one is given.
void objReadLightShadow(const psSECTION& settings, objLIGHT_SHADOW& out, const char* lightName);

struct objLIGHT_DESC {
    uint8_t flags = 0;
    uint8_t kind = objLIGHTD_STATIC;
    uint16_t id = 0;
    dsSTRING name;
    int32_t type = objLIGHT_POINT;
    int32_t hasRange = 1;   // 0: no finite volume
    m3dMATR matrix;         // its position row is the light's position
    float r = 1.0f, g = 1.0f, b = 1.0f;
    float a = 1.0f;                      // the colour's fourth float
    float intensity[2] = {1.0f, 1.0f};   // base intensity, current intensity
    float multiplier = 1.0f;             // intensity multiplier
    float distanceFactor = 1.0f;         // written by objLIGHT::IsRelevantFor
    float intensityScale = 1.0f;         // scales the current intensity that Update makes
    float intensityOverride = 0.0f;      // above 0: replaces the intensity controller's value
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
    // The light's shape test for a point: TouchesBox of the point alone.
    bool Reaches(const m3dV& point) const { return TouchesBox(m3dBOX{point, point}); }
};

// The fall-off curve f(x) = k0 / (k1 x^2 + 1) + k2 of a light, with f(0) = 1
// and f(outer) = 0, rescaled so that it is 1 at outer - 0.1 clamped to
// [0, inner] (no rescale where it is 1 or above there); shaders get the
// three terms. With off: 0, 0, 1 (no fall-off). An outer radius of 0 or
// less lights nothing: 0, 0, 0.
void objLightFalloffCurve(float outer, float inner, bool off, float out[3]);

// objLIGHT::sampleFlags: the light reaches a lighting sample only while the
// sample's light list finds its way clear (obj_light_set.h).
inline constexpr uint8_t objLIGHT_IN_LIGHT_SET = 0x1;

// objLIGHT::flags.
inline constexpr uint32_t objLIGHTF_ON = 0x1;
inline constexpr uint32_t objLIGHTF_ON2 = 0x2;
inline constexpr uint32_t objLIGHTF_OFF_WHEN_STOPPED = 0x8;   // a controller that stops switches the light off
inline constexpr uint32_t objLIGHTF_LIGHTS_OWNER = 0x10;      // the owner instance passes AcceptsInstance
inline constexpr uint32_t objLIGHTF_DISABLED = 0x40;
inline constexpr uint32_t objLIGHTF_FADING_IN = 0x100;
inline constexpr uint32_t objLIGHTF_FADING_OUT = 0x200;
inline constexpr uint32_t objLIGHTF_NOT_IN_SPLIT = 0x400;         // never chosen while two views are drawn
inline constexpr uint32_t objLIGHTF_NO_SHADOW_IN_SPLIT = 0x800;   // chosen as a light without shadow map then

// A position (kind 2) or matrix (kind 3) controller that follows an object's
// world matrix: GetValue writes its translation (3 floats; moved by the
// offset, given in the object's own axes) or the whole matrix (16 floats).
// Running from creation; it stops when the object is forgotten
// (objLIGHT::ForgetObject destroys it).
class objLIGHT_FOLLOW_CTRL : public m3dVALUE_CTRL {
public:
    static constexpr int32_t KIND_POSITION = 2;
    static constexpr int32_t KIND_MATRIX = 3;
    objLIGHT_FOLLOW_CTRL(int32_t kind, const m3dOBJECT* followed);
    void GetValue(float* out) const override;
    int32_t GetKind() const { return m_kind; }
    const m3dOBJECT* GetFollowed() const { return m_followed; }
    void SetOffset(const m3dV& offset) { m_offset = offset; }

private:
    int32_t m_kind;
    const m3dOBJECT* m_followed;
    m3dV m_offset = {0.0f, 0.0f, 0.0f};
};

class objLIGHT {
public:
    // Count 1, flags 0, fade start 2,000,000 and maximum distance
    // 4,000,000, grace 1, no controllers, saved intensity -1. With ownsDesc
    // the light deletes the description with itself.
    objLIGHT(objLIGHT_DESC* description, bool ownsDesc);
    // Deletes an owned description and the six controllers and curve.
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
    bool IsOn() const { return (flags & (objLIGHTF_ON | objLIGHTF_ON2)) != 0; }

    // --- controllers: each Set deletes the previous one of its kind, takes
    // the new one (null: none) and copies its value into the record:
    // intensity -> base intensity, radius -> base radius, position -> the
    // matrix's translation, matrix -> the matrix, colour -> the four colour
    // floats, multiplier -> current intensity (1 without one).
    void SetIntensityController(m3dVALUE_CTRL* controller);
    void SetRadiusController(m3dVALUE_CTRL* controller);
    void SetPositionController(m3dVALUE_CTRL* controller);
    void SetMatrixController(m3dVALUE_CTRL* controller);
    void SetColourController(m3dVALUE_CTRL* controller);
    void SetMultiplierController(m3dVALUE_CTRL* controller);
    m3dVALUE_CTRL* GetIntensityController() const { return m_intensityCtrl; }
    m3dVALUE_CTRL* GetRadiusController() const { return m_radiusCtrl; }
    m3dVALUE_CTRL* GetPositionController() const { return m_positionCtrl; }
    m3dVALUE_CTRL* GetMatrixController() const { return m_matrixCtrl; }
    m3dVALUE_CTRL* GetColourController() const { return m_colourCtrl; }
    m3dVALUE_CTRL* GetMultiplierController() const { return m_multiplierCtrl; }
    // A running spline controller over the track (taken; evaluated over
    // the cycle of duration seconds, once unless loop) installed as above;
    // flag 0x8 set and the intensity and colour controllers' phase 0. Null
    // track: nothing.
    void CreateIntensityTrack(m3dSPL* track, float duration, bool loop);
    void CreateColourTrack(m3dSPL* track, float duration, bool loop);
    void CreateMultiplierTrack(m3dSPL* track, float duration, bool loop);
    // The curve (taken, null: none) gives the current intensity at its
    // parameter in place of the multiplier controller.
    void SetIntensityCurve(m3dSPL* curve, float parameter);
    // The phase (clock time) of the intensity and colour controllers, when
    // running.
    void SetPhase(float t);
    // The larger of the base intensity and the intensity controller's peak.
    float GetPeakIntensity() const;

    // Every controller restarted, intensity and colour at phase 0, flags
    // 0x1 and 0x2 set.
    void SwitchOn();
    // An on light with a fade-in time of 1e-6 or more starts fading in from
    // 0 towards its (saved) intensity.
    void FadeIn();
    // An on light fades out over its fade-out time; without one, or without
    // intensity, it goes off at once.
    void FadeOut();
    void SwitchOff() { SetFlags(false, objLIGHTF_ON | objLIGHTF_ON2); }
    // One step of an on light: controllers applied and advanced, the fades
    // and the current intensity.
    void Update(float dt);
    // An on light's matrix and position controllers applied.
    void UpdatePlacement();
    // Any of the multiplier, intensity, radius and colour controllers is
    // running.
    bool IsAnimated() const;
    // Deletes a position or matrix controller that follows the object.
    void ForgetObject(const m3dOBJECT* object);
    // Whether the light can light the matrix's translation: the owner shown
    // and the light enabled; within the maximum distance (when above 0),
    // the distance factor (1 up to the fade start, 0 at the maximum)
    // written to the record; minimum intensity <= factor x multiplier x
    // base intensity; and the record's shape test passed.
    bool IsRelevantFor(const m3dMATR& matrix);
    // The lit-object filters: whether the light may light the object or
    // the instance (skipFlag10: an instance with flag 0x10 is refused).
    bool AcceptsObject(m3dOBJECT& object) const;
    bool AcceptsInstance(objINSTANCE& instance, bool skipFlag10) const;

    // Saved state: on bits, position, base intensity and the intensity
    // (else colour) controller's phase, 8 bits over [0, 20]. Read false for
    // a stream that ends early (the light unchanged).
    void Write(fioFILE& file) const;
    bool Read(fioFILE& file);

    // The light at point: the description's two intensity factors times
    // its attenuation there; 0 without a description.
    float GetIntensityAt(const m3dV& point) const;

    uint32_t flags = 0;
    uint8_t sampleFlags = 0;   // objLIGHT_IN_LIGHT_SET
    objLIGHT_DESC* desc = nullptr;
    const objINSTANCE* owner = nullptr;
    txmTEXTURE* projected = nullptr;   // the projected texture (not held)
    txmTEXTURE_REF shadowTexture;      // a texture the light keeps (its description's "shadowTexture")
    int32_t grace = 1;
    float farLimits[2] = {2000000.0f, 4000000.0f};   // fade start, maximum distance
    float minRadius = 0.0f;
    float minIntensity = 0.0f;
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
    float fadeClock = 0.0f;
    float savedIntensity = -1.0f;   // below 0: none

private:
    // Deletes the old controller in slot, stores the new one.
    static void Replace(m3dVALUE_CTRL*& slot, m3dVALUE_CTRL* controller);
    // The controller's value copied into the record (Set..., Update, Read).
    void ApplyPosition();
    void ApplyMatrix();
    void ApplyColour();
    // An inactive controller with flag 0x8: the light goes off.
    void StopWhenInactive(const m3dVALUE_CTRL* controller);

    std::atomic<int32_t> m_refCount{1};
    bool m_ownsDesc = false;
    m3dVALUE_CTRL* m_intensityCtrl = nullptr;
    m3dVALUE_CTRL* m_radiusCtrl = nullptr;
    m3dVALUE_CTRL* m_positionCtrl = nullptr;
    m3dVALUE_CTRL* m_multiplierCtrl = nullptr;
    m3dVALUE_CTRL* m_matrixCtrl = nullptr;
    m3dVALUE_CTRL* m_colourCtrl = nullptr;
    m3dSPL* m_curve = nullptr;
    float m_curveParam = 0.0f;
};

// A visibility request: an object's light list to refresh. Shared: the
// count is interlocked and the last Release deletes it. Served is called
// on the processing thread after each Process call that held the request,
// with the tests made for it in that call.
class objLIGHT_REQUEST {
public:
    objLIGHT_REQUEST(objLIGHT_SET* lightList, const m3dOBJECT* ownerObject, const objINSTANCE* ignored)
        : list(lightList), owner(ownerObject), ignoredInstance(ignored)
    {
    }
    virtual ~objLIGHT_REQUEST() = default;
    objLIGHT_REQUEST(const objLIGHT_REQUEST&) = delete;
    objLIGHT_REQUEST& operator=(const objLIGHT_REQUEST&) = delete;
    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    virtual void Served(int32_t /*tests*/) {}

    objLIGHT_SET* list;
    const m3dOBJECT* owner;               // flag 0x40000000: one test at once
    const objINSTANCE* ignoredInstance;   // passed over by the ray tests
    float distanceSq = 0.0f;
    int32_t requestClass = 0;   // 0 or 1
    int32_t credit = 0;

private:
    std::atomic<int32_t> m_refCount{1};
};

// The light visibility system: the process's one queue of light-list
// refreshes. Queue may be called on any thread; Process on one thread at a
// time (the frame's collision update).
class objLIGHT_REGISTRY {
public:
    static constexpr int32_t MAX_TESTS_PER_CALL = 10;
    static constexpr int32_t TESTS_PER_REQUEST = 3;
    static objLIGHT_REGISTRY& Get();
    // Takes a reference; the pending list is kept in order of squared
    // distance to the reference position.
    void Queue(objLIGHT_REQUEST* request);
    // Swaps in the pending requests and tests their lists, at most 10 ray
    // tests in all; each request is then Served and let go. The tests made.
    int32_t Process();
    void SetReferencePosition(const m3dV& position);
    int32_t GetPendingCount();
    // Both lists emptied (their references released).
    void Clear();
    // The pending requests for the list dropped (a list going away).
    void Forget(const objLIGHT_SET* list);

private:
    osCRITICAL_SECTION m_lock;
    dsVECTOR<objLIGHT_REQUEST*> m_pending;
    dsVECTOR<objLIGHT_REQUEST*> m_working;
    m3dV m_reference{};
    int32_t m_class = 0;
    int32_t m_classTests = 0;
};
