/*
 * Defers the impact effects of hits and plays them in small portions per frame. dspPlayEndEffect
 * works out the scale and pushes a copy of the hit; the update message then runs Update, which
 * takes requests from the front, and Play turns each into an effect or drops it. Since frames can
 * pass in between, a request holds its entity by weak reference, and Play checks again who is
 * still alive.
 */
#include "engine/damage/dsp_effect_queue.h"

#include "engine/actor/ent_entity.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dsp_desc.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"

namespace {

dspEFFECT_QUEUE* gQueue = nullptr;

bool HasDied(const entENTITY* entity) { return !entity || (entity->GetFlags() & iaFLAG_DEAD) != 0; }

}   // namespace

dspEFFECT_QUEUE::dspEFFECT_QUEUE() : iaOBJECT(0)
{
    if (!gQueue)
        gQueue = this;
}

dspEFFECT_QUEUE::~dspEFFECT_QUEUE()
{
    // A second queue that dies must not unhook the first.
    if (gQueue == this)
        gQueue = nullptr;
}

dspEFFECT_QUEUE* dspEFFECT_QUEUE::Instance() { return gQueue; }

void dspEFFECT_QUEUE::Push(const m3dV* direction, dspDESC& dispatcher, const cdtRESULT& result, entENTITY* entity,
                           float scale)
{
    // Tested before the limits, so even a request that would be dropped empties the queue.
    if (apTestState(APP_STARTING)) {
        Clear();
        return;
    }
    // A dispatcher without effects would have every request dropped.
    if (Count() > MAX_WAITING || dispatcher.endEffects.IsEmpty())
        return;
    REQUEST& request = m_requests.emplace_back();
    request.hit.SetFromResult(result);
    request.entity.Set(entity);
    // Kept apart from the weak reference, which reads null both for no entity and for one gone
    // since; only the latter counts as died in Play.
    request.hadEntity = entity != nullptr;
    if (direction) {
        request.direction = *direction;
        request.hasDirection = true;
    }
    request.scale = scale;
    request.dispatcher = &dispatcher;
}

bool dspEFFECT_QUEUE::Play(REQUEST& request)
{
    entENTITY* entity = request.entity.Get();
    cdtRESULT result;
    result.Clear();
    const bool died = (request.hadEntity && HasDied(entity)) || request.hit.IsEntityDead();
    if (died) {
        // Only point and distance are filled in; the rest stays cleared, so FindForHit gets no
        // surface.
        result.SetPoint(*request.hit.GetPoint());
        result.SetDistance(request.hit.GetDistance());
    } else if (request.hit.IsValid()) {
        request.hit.ToResult(result);
    } else {
        return false;
    }
    if (HasDied(entity))
        entity = nullptr;
    eeBASE* effect = request.dispatcher->endEffects.FindForHit(result);
    if (!effect)
        return false;
    bool appeared = false;
    effect->Create(result, entity, request.dispatcher.Get(), request.hasDirection ? &request.direction : nullptr,
                   request.scale, &appeared);
    return appeared;
}

int32_t dspEFFECT_QUEUE::Update()
{
    // Chosen once, before any request is taken: 51 waiting give 4 for the whole call, 50 give 3.
    const int32_t budget = Count() > BACKLOG ? PER_FRAME_BACKLOG : PER_FRAME;
    int32_t played = 0;
    while (played < budget && !m_requests.empty()) {
        // Moved out and popped before it plays, so that a Push or Clear during Play cannot touch
        // the request in use.
        REQUEST request = std::move(m_requests.front());
        m_requests.pop_front();
        // Of 5 waiting whose first 2 are dropped, one call takes all 5 and plays 3.
        if (Play(request))
            ++played;
    }
    return played;
}

int dspEFFECT_QUEUE::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // A mode change still suspends and resumes the queue.
    if (id == iaMSG_MODE_CHANGE)
        return iaOBJECT::DefaultMessage(id, data, sender);
    if (id == iaMSG_UPDATE)
        Update();
    else if (id == iaMSG_LEVEL_ENDED)
        Clear();
    return iaREPLY_DONE;
}

float dspBodySize(entENTITY* entity)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    const physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    const physBODY* body = set ? set->GetMainBody() : nullptr;
    m3dOBOX box;
    if (!body || !body->GetLocalBox(&box))
        return -1.0f;
    const m3dV size{box.size[0], box.size[1], box.size[2]};
    // Half the box's diagonal: edges of 0.6, 0.8 and 0 give 0.5.
    return 0.5f * size.Length();
}

float dspEndEffectScale(const dspDESC& dispatcher, entENTITY* entity)
{
    if (!dispatcher.isScaleEE || !entity)
        return 1.0f;
    return dspEndEffectScaleForSize(dspBodySize(entity));
}

float dspEndEffectScaleForSize(float size) { return size >= 0.0f && size < 1.0f ? size : 1.0f; }

void dspPlayEndEffect(dspDESC& dispatcher, entENTITY* entity, const cdtRESULT& result, const m3dV* direction)
{
    // The scale is fixed now, so the entity's later death does not change it.
    if (dspEFFECT_QUEUE* queue = dspEFFECT_QUEUE::Instance())
        queue->Push(direction, dispatcher, result, entity, dspEndEffectScale(dispatcher, entity));
}
