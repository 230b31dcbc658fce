// objLIGHT_SAMPLE: the light arriving at one point, kept for a placed
// instance or a level object as second-order spherical harmonics
// (shLIGHT_ENV), recomputed from the scene's lights when its owner moves
// and blended over time into the record that drawing uses.
//
// A sample holds two records: the target, computed at its position, and
// the shown record, which each blend step moves toward the target (at
// x = dt x 5 a change is shown whole after 0.2 seconds of updates). A
// record's colour sum gathers the ambient lights' colours and the weighted
// colours of directional lights darker than luminance 1; its fourth
// channel holds the darkening value that "neg_" lights give and "pos_"
// lights take back.
//
// Every sample is in one global list under its own lock (construction adds
// it, destruction removes it), which objFindNearestLightSample searches.
// A sample's updates run under the sample's lock; the position that other
// samples read is guarded by a second lock of the sample, and the light
// list by its own; both are held only briefly and never around another.
// References are interlocked; the last Release deletes the sample.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/geom/sh_light_env.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_light_set.h"
#include "engine/os/os_lock.h"

class m3dOBJECT;
class objINSTANCE;

// Sample flags.
inline constexpr uint32_t objLSAMPLE_STATIC = 0x1;   // sampled once
inline constexpr uint32_t objLSAMPLE_SAMPLED = 0x8;
inline constexpr uint32_t objLSAMPLE_NO_REFRESH = 0x2000;       // no light-set refresh requests
inline constexpr uint32_t objLSAMPLE_UP_TO_DATE = 0x10000000;   // the shown record is current

// A sample's record: the harmonics, their evaluated form for drawing, and
// the colour sum (red, green, blue, darkening).
struct objLSAMPLE_RECORD {
    shLIGHT_ENV env;
    shCONSTANTS evaluated{};
    float colourSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    void Clear();
};

class objLIGHT_SAMPLE {
public:
    // Count 1, flags objLSAMPLE_UP_TO_DATE, at the origin, both records
    // clear; added to the global list.
    objLIGHT_SAMPLE(objINSTANCE* ownerInstance, m3dOBJECT* ownerObject);
    virtual ~objLIGHT_SAMPLE();
    objLIGHT_SAMPLE(const objLIGHT_SAMPLE&) = delete;
    objLIGHT_SAMPLE& operator=(const objLIGHT_SAMPLE&) = delete;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the sample at 0.
    void Release();
    // A reference unless the count has reached 0 (the sample is going).
    bool TryAddRef();

    // The record of the light at point from the light manager's lights
    // (objLIGHT_MNG::Get; none without a manager): the global lights, then
    // those of the light grid's cell around the point, and every other
    // light when the point lies outside the grid. A point that no light
    // reaches gets white ambient light of weight 0.7.
    void Compute(objLSAMPLE_RECORD& record, const m3dV& point);
    // The first placement (nothing for a static sample already sampled):
    // at the owner object's centre, else the owner instance's, else point;
    // the shown record computed there; flags sampled and up to date.
    void Place(const m3dV& point);
    // Moves to point with target and shown record computed there and the
    // blend restarted.
    void SetPosition(const m3dV& point);
    // The update rule (no lock of its own): a move shorter than 1 of a
    // sampled sample whose shown record is not up to date only requests a
    // refresh; otherwise the target is computed at point (the light list
    // keeping the lights found there), borrowing the results of the nearest
    // sampled sample within 50 after a move longer than 10 (shown at once
    // when there is none), a first sampling shows the target at once, and
    // the blend restarts.
    void UpdateAt(const m3dV& point);
    // Under the lock: UpdateAt at the centre of the owner object, else of
    // the owner instance (instance when the sample has none), then one
    // blend step of dt x 5. Nothing for a static sample already sampled or
    // one made for an instance that has gone.
    void UpdateForInstance(objINSTANCE* instance, float dt);
    // The same at the centre of the owner instance, else of object.
    void UpdateForObject(m3dOBJECT* object, float dt);
    // One blend step of x toward the target (the target itself once the
    // step reaches it), then the shown record evaluated.
    void BlendStep(float x);
    // Unless flag objLSAMPLE_NO_REFRESH: counts the request and, when the
    // light list has lights not yet tested where it stands and no request
    // is queued already, queues a visibility request for the light list
    // (objLIGHT_REGISTRY; objRunLightSetRefreshes processes it), which
    // holds a reference to the sample.
    void RequestRefresh();
    // After the visibility system tested some of the list: a changed result
    // computes the target again and restarts the blend; a list not yet
    // fully tested is queued again.
    void LightSetServed();
    // This sample's light list becomes a copy of other's.
    void CopyLightSetFrom(objLIGHT_SAMPLE& other);
    // The light list's results taken from other's, for the lights both
    // lists hold, when other lies within 5 (objLIGHT_SET::CopyResults).
    void BorrowLightResults(objLIGHT_SAMPLE& other);
    objLIGHT_SET& GetLightSet() { return m_lightSet; }
    // The stamp of the last frame that updated the sample, replaced by
    // stamp; the answer is the stamp it held.
    uint32_t ExchangeFrameStamp(uint32_t stamp) { return m_frameStamp.exchange(stamp); }

    uint32_t GetFlags() const { return m_flags.load(std::memory_order_relaxed); }
    void SetFlagsOn(uint32_t bits) { m_flags.fetch_or(bits, std::memory_order_relaxed); }
    void SetFlagsOff(uint32_t bits) { m_flags.fetch_and(~bits, std::memory_order_relaxed); }
    m3dV GetPosition();
    // The lights of the light list that reach the sample (in use, no hit).
    int32_t GetLightSetCount();
    // The light's entry in the list (a new one reaches the sample until tested).
    void AddToLightSet(const objLIGHT* light);
    int32_t GetRefreshRequests() const { return m_refreshRequests.load(std::memory_order_relaxed); }
    bool IsRefreshQueued() const { return m_refreshQueued.load(std::memory_order_acquire); }
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    objINSTANCE* ownerInstance;
    m3dOBJECT* ownerObject;
    bool madeForInstance;
    objLSAMPLE_RECORD target;
    objLSAMPLE_RECORD shown;
    float progress = 0.0f;

private:
    void SetPositionLocked(const m3dV& point);
    void QueueRequest();
    bool IsStaticSampled() const;

    std::atomic<int32_t> m_refCount{1};
    std::atomic<uint32_t> m_flags{objLSAMPLE_UP_TO_DATE};
    std::atomic<uint32_t> m_frameStamp{0xFFFFFFFFu};
    std::atomic<int32_t> m_refreshRequests{0};
    std::atomic<bool> m_refreshQueued{false};
    osCRITICAL_SECTION m_lock;
    osCRITICAL_SECTION m_stateLock;   // m_position (the light list has its own lock)
    m3dV m_position{};
    objLIGHT_SET m_lightSet;
};

// The registered sample other than excluded, sampled, nearest to point with
// a squared distance below radius^2 (and below 2,000,000), with a
// reference for the caller; null when none.
objLIGHT_SAMPLE* objFindNearestLightSample(const objLIGHT_SAMPLE* excluded, const m3dV& point, float radius);
// Takes the sample out of the global list (its destructor does so too).
void objUnregisterLightSample(objLIGHT_SAMPLE* sample);
// One call of the light visibility system (objLIGHT_REGISTRY::Process):
// the queued light lists tested, at most 10 ray tests; the tests made. The
// collision world's actor calls it once a frame on the main thread;
// requests may come from any thread.
int32_t objRunLightSetRefreshes();
// Forgets the queued requests (their references released): shut-down.
void objDropLightSetRefreshes();
// The number of registered samples.
int32_t objGetLightSampleCount();
