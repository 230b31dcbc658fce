/*
 * Answers animation queries and play requests through a table of plain functions that pass actors
 * and managers as untyped pointers. GetManager comes first: the other functions use its result
 * without a null test. FindSequence then turns a name into the index that the sequence functions
 * take.
 */
#include "engine/anim/prop_anim_rules.h"

#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"

namespace {

const objBODY_SET* SetOf(const void* manager) { return static_cast<const objBODY_SET*>(manager); }

void* GetManager(void* actor)
{
    // The static cast is valid only if the caller's pointer was an iaIACTOR* when it became void*.
    entENTITY* entity = dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(actor));
    objBODY_SET* set = entity ? anmGetBodySet(entity->GetInstance()) : nullptr;
    // A set without animations counts as no manager.
    return set && set->HasAnimations() ? set : nullptr;
}

uint32_t ManagerId(const void* manager) { return SetOf(manager)->GetId(); }

// Answers -1 for an unknown name and -2 for one whose key has a sub part, since an index alone
// can't express it. Key (3, -1) gives 3, key (3, 5) gives -2.
int32_t FindSequence(const void* manager, const char* name)
{
    const objBODY_KEY key = SetOf(manager)->FindKeyByName(name);
    if (key.index == -1)
        return -1;
    return key.sub == -1 ? key.index : -2;
}

// The comparison is case-sensitive, and an index without a range answers false.
bool SequenceHasName(const void* manager, int32_t index, const char* name)
{
    const m3dANIM_RANGE* range = SetOf(manager)->FindPart(objBODY_KEY::FromIndex(index));
    return range && std::strcmp(range->name.CStr(), name) == 0;
}

bool IsEventRaised(const void* manager, int32_t index, int32_t event)
{
    return SetOf(manager)->IsEventRaised(objBODY_KEY::FromIndex(index), event);
}

bool HasEvent(const void* manager, dsSTRID name) { return SetOf(manager)->HasEvent(name); }

void Play(void* manager, int32_t index)
{
    objBODY_SET* set = static_cast<objBODY_SET*>(manager);
    const objBODY_KEY key = objBODY_KEY::FromIndex(index);
    // The command needs the layer that takes this animation; a negative one means nothing is
    // played.
    const int32_t layer = set->GetPartIndexCached(key);
    if (layer < 0)
        return;
    set->Apply(animCMD_EXT_PLAY(layer, key, -1.0f, animPLAYBACK_CLAMP));
}

}   // namespace

smlANIM_ACCESS animRuleAccess()
{
    smlANIM_ACCESS access;
    access.getManager = &GetManager;
    access.managerId = &ManagerId;
    access.findSequence = &FindSequence;
    access.sequenceHasName = &SequenceHasName;
    access.isEventRaised = &IsEventRaised;
    access.hasEvent = &HasEvent;
    access.play = &Play;
    return access;
}

bool animRegisterRuleAccess()
{
    smlSetAnimAccess(animRuleAccess());
    return true;
}
