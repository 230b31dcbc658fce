// The float states of the interactive grass: how far the grass of one
// place is lifted while gravity is off there, and how it falls back and
// bounces when gravity returns.
//
// A state is driven while its activity test holds. Driven, it lifts at a
// rate that starts at 0.5 a second and falls by 0.1 a second to 0, so a
// long drive lifts it 1.25 in all. Released, it falls with gravity (9.81)
// from a speed of 0.1; each landing reverses the speed without loss, and
// the eighth landing leaves it resting, amount and phase 0. While lifted it
// sways (the phase grows 0.3 a second).
//
// Kinds: the global state (driven while the gravity manager's mode is 1),
// the domain state (also while its gravity domain is weightless; it lists
// the render objects of the batches wholly inside the domain) and the
// disturber (a pump's sphere, driven for 20 seconds after its last pump).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/ds/ds_vector.h"
#include "engine/env/grass/grs_batch.h"
#include "engine/m3d/m3d_vector.h"

class domGRAVITY;
class m3dOBJECT;

// Above this many bounces a state rests.
inline constexpr int32_t grsREST_BOUNCES = 7;
// Seconds a disturber stays driven after its last pump.
inline constexpr float grsDISTURBER_TTL = 20.0f;
// The most disturbers kept.
inline constexpr int32_t grsMAX_DISTURBERS = 3;

class grsFLOAT_STATE {
public:
    virtual ~grsFLOAT_STATE() = default;
    // Whether the state is driven now.
    virtual bool IsDriven() const { return false; }
    // One step of t seconds (see the file comment).
    void Step(float t);
    // Resting: not lifted and past its bounces.
    bool IsResting() const { return bounces > grsREST_BOUNCES; }

    float amount = 0.0f;
    float time = 0.0f;
    float phase = 0.0f;
    int32_t bounces = 8;
    float settleTime = -1.0f;
    float releaseAmount = 0.0f;
    float fallSpeed = 0.0f;
    float riseRate = 0.0f;
    bool active = false;
};

// Driven while gravity is off everywhere.
class grsGLOBAL_STATE : public grsFLOAT_STATE {
public:
    bool IsDriven() const override;
};

// Driven while gravity is off everywhere or in its domain.
class grsDOMAIN_STATE : public grsFLOAT_STATE {
public:
    bool IsDriven() const override;
    // Whether the sorted object list holds the object.
    bool Lists(const m3dOBJECT* object) const;
    // Lists the render object of every batch with instances all of which
    // (de-quantised from the stream) the shape contains.
    void CollectBatches(const grsBATCH_LIST& batches, const std::function<bool(const m3dV&)>& contains);

    const domGRAVITY* domain = nullptr;   // not owned
    dsVECTOR<const m3dOBJECT*> objects;   // ascending addresses, no duplicates
};

// A pump's sphere: driven while its time to live lasts.
class grsDISTURBER : public grsFLOAT_STATE {
public:
    bool IsDriven() const override { return ttl > 0.0f; }

    float ttl = 0.0f;
    m3dV position = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};

// A pump at the position: every disturber whose sphere holds it lives 20
// seconds again; when none holds it a new one is appended. Then the oldest
// go until at most grsMAX_DISTURBERS remain.
void grsAddDisturberTo(dsVECTOR<grsDISTURBER>& disturbers, const m3dV& position, float radius);
// Steps every disturber (its time to live counting down) and removes those
// no longer driven that rest.
void grsStepDisturbers(dsVECTOR<grsDISTURBER>& disturbers, float t);
