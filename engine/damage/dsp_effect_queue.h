// The end-effect queue: impact effects of hits, played a few per frame.
//
// Instant hits, their remote side, projectiles and physical impacts ask
// for the end effect of their dispatcher at a hit (dspPlayEndEffect); the
// queue keeps the requests and plays at most 3 a frame (4 while more than
// 50 wait), oldest first, so that bursts (shotguns, automatic fire) spread
// over frames. More than 100 waiting: a new request is dropped (at most 101
// wait). Requests before the engine's start-up has finished (APP_STARTING
// set) empty the queue; a level end (message 1013) empties it too.
//
// Playing a request: when its entity has died since (or is gone), or the
// entity it hit has, the effect is shown at the stored point without the
// surface; else the hit is rebuilt, and a hit that no longer names a live
// instance is dropped. The dispatcher's set gives the end effect of the
// result's surface kind (fx/ee_set.h), which the effect makes (fx/ee_base.h)
// with the entity as its attacker and the dispatcher as its source; a
// request without an effect, or whose effect does not appear, is dropped (a
// dispatcher without effects queues nothing). Neither uses up the frame's
// budget.
//
// One queue (dspEFFECT_QUEUE::Instance) exists while the attack dispatchers
// are registered: an actor of update priority 0 (before every other actor)
// whose suspendable mask is 3.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/actor/ia_object.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class dspDESC;
class entENTITY;
struct cdtRESULT;

class dspEFFECT_QUEUE final : public iaOBJECT {
public:
    static constexpr int32_t MAX_WAITING = 100;
    static constexpr int32_t PER_FRAME = 3;
    static constexpr int32_t PER_FRAME_BACKLOG = 4;
    static constexpr int32_t BACKLOG = 50;

    // The new queue becomes the instance (replacing none: a second queue
    // made while one exists is not the instance).
    dspEFFECT_QUEUE();
    ~dspEFFECT_QUEUE() override;

    // The queue while one exists; null otherwise.
    static dspEFFECT_QUEUE* Instance();

    // Queues a request (see the top). `direction` null: none.
    void Push(const m3dV* direction, dspDESC& dispatcher, const cdtRESULT& result, entENTITY* entity, float scale);
    // Plays this frame's share; answers how many effects played.
    int32_t Update();
    void Clear() { m_requests.clear(); }
    int32_t Count() const { return int32_t(m_requests.size()); }

    // 1000: Update; 1013: Clear; a mode change as the base; every message:
    // handled.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    uint32_t GetSuspendableMask() const override { return 3; }

private:
    struct REQUEST {
        entHIT_INFO hit;
        dsWEAK_REF<entENTITY> entity;
        bool hadEntity = false;
        m3dV direction{0.0f, 0.0f, 0.0f};
        bool hasDirection = false;
        float scale = 1.0f;
        dsREF_PTR<dspDESC> dispatcher;
    };
    // Plays one request; false when it is dropped or its effect fails.
    static bool Play(REQUEST& request);

    std::deque<REQUEST> m_requests;
};

// The scale of an end effect: 1.0, or the entity's body size when the
// dispatcher scales by it (isScaleEE) and the size is below 1.0.
float dspEndEffectScale(const dspDESC& dispatcher, entENTITY* entity);
// The scale for a body of that size (below 0: no body): the size below
// 1.0, else 1.0.
float dspEndEffectScaleForSize(float size);
// The size of an entity's current body: the length of its local box's half
// extents; -1 without a body.
float dspBodySize(entENTITY* entity);
// Queues the dispatcher's end effect at the result (the queue's Push with
// dspEndEffectScale); nothing without a queue.
void dspPlayEndEffect(dspDESC& dispatcher, entENTITY* entity, const cdtRESULT& result, const m3dV* direction);
