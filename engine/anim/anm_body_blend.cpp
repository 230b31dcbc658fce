// The animation set as the owner of its layers' blend trees, and the nodes
// of a transition between two keys.
#include "engine/anim/anm_body_set.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"

namespace {

// A play rate at or below this stretches nothing.
constexpr float kBodyBlendMinRate = 1e-6f;

}   // namespace

m3dANIM_RANGE* objBODY_SET::GetSequence(const animHANDLE& handle) const
{
    return handle.sub == -1 ? const_cast<objBODY_SET*>(this)->GetRange(handle) : nullptr;
}

void objBODY_SET::OnSequenceEvent(const animHANDLE& handle, int32_t event)
{
    if (event < 0 || event > 31)
        return;
    objBODY_PLAY_RECORD record;
    record.key = handle;
    record.active = true;
    MarkEvent(record, event);
}

int32_t objBODY_SET::GetBoneCount() const { return m_instance ? m_instance->GetObjectCount() : 0; }

const m3dOBJECT* objBODY_SET::GetBone(int32_t slot) const { return m_instance ? m_instance->GetObject(slot) : nullptr; }

animTRANSITION_CONTROLLER_REF objBODY_SET::CreateTransitionNodes(const objBODY_KEY* keys, int32_t count,
                                                                 bool matchDuration)
{
    if (!keys || count < 2)
        return {};
    const m3dANIM_RANGE* range = FindPart(keys[1]);
    objBODY_PART* part = range ? GetPart(range->partIndex) : nullptr;
    if (!part)
        return {};
    animTRANSITION_CONTROLLER_REF controller = part->CreateTransitionController(m_instance);
    if (!controller)
        return {};

    animTRANSITION from;
    from.sequence = keys[0];
    controller->first = animCreateSeqNode(from, this, 0.0f);

    animTRANSITION to;
    to.sequence = keys[1];
    if (matchDuration && controller->first) {
        const animSEQ_CURSOR* played = controller->first->GetSeqState();
        if (played && played->handle.index != -1 && played->sequence && played->playRate > kBodyBlendMinRate)
            to.duration = played->sequence->duration / played->playRate;
    }
    controller->second = animCreateSeqNode(to, this, 0.0f);
    return controller;
}
