// The animation set as the owner of its layers' blend trees, and the nodes
// of a transition between two keys.
#include <new>

#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"

namespace {

// A play rate at or below this stretches nothing.
constexpr float kBodyBlendMinRate = 1e-6f;

}   // namespace

// Sub -1 resolves in the set itself and other subs are taken as a bank number in the registry. A
// bank that isn't registered gives null, which GetSequenceLength and GetSequenceClass turn into
// their own "no answer" values. The range returned is writable even though the method is const.
m3dANIM_RANGE* objBODY_SET::GetSequence(const animHANDLE& handle) const
{
    if (handle.sub == -1)
        return const_cast<objBODY_SET*>(this)->GetRange(handle);
    const animLOADED_BANK* bank = animGetBankRegistry().GetBank(handle.sub);
    return bank ? bank->GetSequence(handle) : nullptr;
}

// The base rate is a property of banks. A template animation (sub -1) and an unregistered bank
// both answer 1, which leaves a rate multiplied by it unchanged.
float objBODY_SET::GetPlayRateBase(const animHANDLE& handle) const
{
    const animLOADED_BANK* bank = handle.sub == -1 ? nullptr : animGetBankRegistry().GetBank(handle.sub);
    return bank ? bank->GetPlayRateBase(handle) : 1.0f;
}

void objBODY_SET::OnSequenceEvent(const animHANDLE& handle, int32_t event)
{
    if (event < 0 || event > 31)
        return;
    // The record is built just to carry the key into MarkEvent, which reads nothing else of it, so
    // its times and frames stay at 0.
    objBODY_PLAY_RECORD record;
    record.key = handle;
    record.active = true;
    MarkEvent(record, event);
}

int32_t objBODY_SET::GetBoneCount() const { return m_instance ? m_instance->GetObjectCount() : 0; }

const m3dOBJECT* objBODY_SET::GetBone(int32_t slot) const { return m_instance ? m_instance->GetObject(slot) : nullptr; }

// Builds both ends of a blend from keys[0] to keys[1]; entries past the second are ignored. The
// part that plays the target key makes the controller, so the target must have a range in this
// set. Either node may still be null in the returned controller, which is why BuildPair tests
// both.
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
    // The source node has to exist by now, because its cursor supplies the target's duration: a
    // 1.5 s source played at rate 0.5 gives 1.5 / 0.5 = 3 s. The minimum rate keeps a stopped
    // source from causing a division by zero. If a test fails, the target keeps its default
    // duration.
    if (matchDuration && controller->first) {
        const animSEQ_CURSOR* played = controller->first->GetSeqState();
        if (played && played->handle.index != -1 && played->sequence && played->playRate > kBodyBlendMinRate)
            to.duration = played->sequence->duration / played->playRate;
    }
    controller->second = animCreateSeqNode(to, this, 0.0f);
    return controller;
}

bool objBODY_SET::GetSequenceLength(const animHANDLE& handle, float& seconds, bool& isFake) const
{
    // What a record finished for the range answers, read from the range:
    // a record's lists take heap blocks, and every play asks this.
    const m3dANIM_RANGE* range = GetSequence(handle);
    // On false neither output is written, so the caller's values stay as they were.
    if (!range)
        return false;
    seconds = range->duration;
    isFake = animSeqIsFake(*range);
    return true;
}

int32_t objBODY_SET::GetSequenceClass(const animHANDLE& handle) const
{
    // The class is the range's layerIndex, so a change made through SetPartLayer shows up here. -1
    // means no range was found.
    const m3dANIM_RANGE* range = GetSequence(handle);
    return range ? range->layerIndex : -1;
}

bool objBODY_SET::GetSequenceBox(const animHANDLE& handle, m3dBOX& box) const
{
    // Boxes are read from the template's sequences, so a key with another sub leaves tpl null and
    // ends in false, with the box untouched.
    const objTEMPLATE* tpl = m_instance && handle.sub == -1 ? m_instance->GetTemplateRef() : nullptr;
    const objTEMPLATE_ANIM* anim = tpl ? tpl->anim : nullptr;
    if (!anim || handle.index < 0 || handle.index >= anim->sequences.Count())
        return false;
    const m3dBOX& own = anim->sequences[handle.index].box;
    // An empty or inverted box bounds nothing.
    if (!(own.min.x < own.max.x || own.min.y < own.max.y || own.min.z < own.max.z) ||
        anim->sequences[handle.index].HasInvertedBox())
        return false;
    box = own;
    return true;
}

// Makes a mix node over the two transition nodes. It needs both, and the controller that carried
// them is held just for the length of this call. If the non-throwing allocation fails, the
// returned reference wraps null, so callers test it as they would an empty one.
animNODE_REF objBODY_SET::BuildPair(const animHANDLE* ids, int32_t count, bool matchDuration)
{
    animTRANSITION_CONTROLLER_REF controller = CreateTransitionNodes(ids, count, matchDuration);
    if (!controller || !controller->first || !controller->second)
        return {};
    return animNODE_REF(new (std::nothrow) animMIX_NODE(0, controller->first, controller->second));
}

void objBODY_SET::OnBoneLimit(int32_t boneIndex) const
{
    // exchange returns the previous value while setting the new one, so the first call logs and
    // later calls on this set stay silent, whichever bone they report.
    if (!m_boneLimitLogged.exchange(true))
        osLogOutput("animation: bone %d is past the %d bones a layer drives; it is left out", int(boneIndex),
                    int(animBLEND_BONES));
}
