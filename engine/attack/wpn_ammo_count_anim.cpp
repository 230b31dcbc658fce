// The weapon's ammo-count animation: a still frame of an animation of the
// owner's animation set showing how much of a clip is spent.
#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/anim/anm_body_set.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"

void wpnWEAPON::Update()
{
    propFSM::Update();
    UpdateAmmoCountAnimation();
}

objBODY_SET* wpnWEAPON::AmmoCountSet()
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    if (!desc || desc->ammoCountAnimationName.IsEmpty())
        return nullptr;
    entENTITY* owner = GetOwnerEntity();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    auto* set = instance ? dynamic_cast<objBODY_SET*>(instance->GetAnimSide()) : nullptr;
    if (!set)
        return nullptr;
    // A key names an animation of one set: a set made anew is asked again.
    if (set->GetId() != m_ammoCountSetId) {
        m_ammoCountSetId = set->GetId();
        m_ammoCountAnim = set->Find(desc->ammoCountAnimationName.CStr());
    }
    return set;
}

void wpnWEAPON::UpdateAmmoCountAnimation()
{
    objBODY_SET* set = AmmoCountSet();
    const m3dANIM_RANGE* range = set ? set->FindPart(m_ammoCountAnim) : nullptr;
    const wpnCLIP* clip = range ? GetClip(GetWeaponDesc()->ammoCountAnimationAttackIndex) : nullptr;
    if (!clip)
        return;
    // More rounds than the clip holds show it full, a clip of no capacity
    // shows it full too (its spent part is 0).
    const float spent = std::clamp(clip->GetSpentFraction(), 0.0f, 1.0f);
    set->HoldFrame(m_ammoCountAnim, range->startFrame + (range->endFrame - 1.0f - range->startFrame) * spent);
}
