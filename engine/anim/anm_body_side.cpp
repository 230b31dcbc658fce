// The animation set as its instance's animation side: the pose passes of
// its parts, and the creation record's animation (what the first part
// plays, and the keyed start that plays an animation again).
#include "engine/anim/anm_body_set.h"

#include <vector>

#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_node.h"
#include "engine/obj/obj_instance.h"

void objBODY_SET::ApplyPose(int32_t mode, uint32_t flags)
{
    PosePasses(mode);
    if (!m_attached)
        return;
    if (!(flags & 2))
        m_attached->Notify(m_instance);
    if (!(flags & 4))
        m_attached->Update(m_instance);
}

bool objBODY_SET::SetAttachedPart(animATTACHED_PART* part)
{
    if (part && !HostsAttachedPart())
        return false;
    // A part taking the set ends a pause: the paused part, when another,
    // will not come back and forgets the set.
    if (part && m_paused) {
        animATTACHED_PART* paused = m_paused;
        m_paused = nullptr;
        if (paused != part)
            paused->OnDetach();
    }
    m_attached = part;
    return true;
}

void objBODY_SET::ForgetPart(const animATTACHED_PART* part)
{
    if (part && m_attached == part)
        m_attached = nullptr;
    if (part && m_paused == part)
        m_paused = nullptr;
}

void objBODY_SET::AdvanceLayers(float dt, float scale)
{
    // The set's own list: the part swaps it with last frame's, so both keep
    // their room and a frame allocates nothing.
    std::vector<int32_t>& played = m_playedLayers;
    played.clear();
    if (m_attached)
        m_attached->PlayRequests(*this, played);
    uint32_t out = 0;
    Update(dt, scale, 0, out);
    if (m_attached)
        m_attached->AfterEvaluation(*this, played);
}

void objBODY_SET::PausePart()
{
    animATTACHED_PART* part = m_attached;
    if (!part)
        return;
    part->PauseOn(*this);
    // A part the pause took off the set is kept for the resume.
    if (!m_attached)
        m_paused = part;
}

void objBODY_SET::ResumePart()
{
    if (m_attached)
        m_attached->Resume();
    else if (m_paused)
        m_paused->Resume();
}

void objBODY_SET::OnRagdollTakeOver()
{
    if (m_attached)
        m_attached->OnRagdollTakeOver();
}

void objBODY_SET::SetViewDistanceSq(float squaredDistance)
{
    m_viewDistanceSq = squaredDistance;
    if (m_attached)
        m_attached->SetListenerDistanceSq(squaredDistance);
}

void objBODY_SET::PosePasses(int32_t mode)
{
    if (m_parts.IsEmpty())
        return;
    animPASS_CONTEXT reference;
    m_parts[0].part->ReportPass(reference);
    const uint32_t flags = m_instance ? m_instance->GetFlags() : 0u;
    const int32_t count = (flags & objINST_LOD_ANIM_BLEND_OFF) ? 1 : m_parts.Count();
    // The parts' passes tell each other what they wrote into the bones
    // (one memo a thread; a pass of another set begun inside this one only
    // makes the memo miss).
    // Between parts that read and write their bones only through the memo
    // the matrices wait in it, built when a part that reads them comes and
    // at the end.
    static thread_local animPOSE_MEMO memo;
    memo.Begin();
    bool throughMemo = m_parts[0].part->PosesThroughMemo();
    for (int32_t i = 0; i < count; ++i) {
        objBODY_PART* part = m_parts[i].part;
        const bool nextThroughMemo = i + 1 < count && m_parts[i + 1].part->PosesThroughMemo();
        if (!throughMemo)
            animFlushPending(memo, true);
        animPASS_CONTEXT state;
        part->ReportPass(state);
        state.memo = &memo;
        state.tellMemo = i + 1 < count;
        state.deferMatrices = throughMemo && nextThroughMemo;
        throughMemo = nextThroughMemo;
        if (flags & objINST_LOD_ANIM_THIN)
            state.flags |= animPASS_THINNED;
        if (mode == objPOSE_SKELETON)
            part->PosePassSkeleton(m_instance, state, reference);
        else if (mode == objPOSE_ONLY)
            part->PosePassOnly(m_instance, state, reference);
        else
            part->PosePassAll(m_instance, state, reference);
    }
    animFlushPending(memo, false);
}

bool objBODY_SET::GetCurrentPart(int32_t& part, float& time, bool& loops) const
{
    const objBODY_PLAY_RECORD* record = GetPartPlayRecord(0);
    if (!record || record->key.index == -1 || !record->active)
        return false;
    part = record->key.sub == -1 ? record->key.index : -2;
    time = record->time;
    loops = record->looping;
    return true;
}

bool objBODY_SET::SelectPart(int32_t part, float time, bool loops)
{
    const objBODY_KEY key = objBODY_KEY::FromIndex(part);
    const m3dANIM_RANGE* range = FindPart(key);
    const int32_t layer = GetPartIndexCached(key);
    if (!range || layer < 0)
        return false;
    // A time that is not a number starts the animation from its beginning.
    const float at = time > range->duration ? range->duration : (time >= 0.0f ? time : 0.0f);
    Apply(animCMD_PLAY(layer, key, loops ? animPLAYBACK_CYCLE : animPLAYBACK_CLAMP, at));
    return true;
}
