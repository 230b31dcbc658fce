/*
 * Hides the split between the three lists of bfsmPART and the one of cdtCHAR: List picks a list by
 * category, and the public methods turn its null into "nothing found". The pointers handed out own
 * nothing and last only as long as some reference to the part does.
 */
#include "engine/body/bsm_part_set.h"

#include "engine/body/bsm_anim_part.h"

bfsmPART_LIST<bfsmPART>* bfsmPART_SET::List(bfsmPART_CATEGORY category)
{
    return const_cast<bfsmPART_LIST<bfsmPART>*>(static_cast<const bfsmPART_SET*>(this)->List(category));
}

const bfsmPART_LIST<bfsmPART>* bfsmPART_SET::List(bfsmPART_CATEGORY category) const
{
    switch (category) {
    case bfsmPART_ANIM: return &anim;
    case bfsmPART_MOVEMENT: return &movement;
    case bfsmPART_RAGDOLL: return &ragdoll;
    // bfsmPART_COLLISION lands here beside the values out of range, since its list has another
    // element type; Count therefore tests for it before calling List.
    default: return nullptr;
    }
}

void bfsmPART_SET::RegisterPart(bfsmPART_CATEGORY category, dsSTRID name, std::unique_ptr<bfsmPART> part)
{
    if (bfsmPART_LIST<bfsmPART>* list = List(category))
        list->RegisterPart(name, std::move(part));
}

bfsmPART* bfsmPART_SET::Find(bfsmPART_CATEGORY category, dsSTRID name) const
{
    const bfsmPART_LIST<bfsmPART>* list = List(category);
    return list ? list->Get(name) : nullptr;
}

int32_t bfsmPART_SET::Count(bfsmPART_CATEGORY category) const
{
    if (category == bfsmPART_COLLISION)
        return collision.Count();
    const bfsmPART_LIST<bfsmPART>* list = List(category);
    return list ? list->Count() : 0;
}

bfsmPART* bfsmPART_SET::At(bfsmPART_CATEGORY category, int32_t index) const
{
    const bfsmPART_LIST<bfsmPART>* list = List(category);
    return list && index >= 0 && index < list->Count() ? list->At(index).part.Get() : nullptr;
}

cdtCHAR* bfsmPART_SET::CollisionAt(int32_t index) const
{
    return index >= 0 && index < collision.Count() ? collision.At(index).part.Get() : nullptr;
}

void bfsmPART_SET::Term()
{
    anim.TruncateParts(0);
    collision.TruncateParts(0);
    movement.TruncateParts(0);
    ragdoll.TruncateParts(0);
    m_body = nullptr;
}

dsSHARED_PTR<bfsmANIM_PART> chrDefaultAnimPart()
{
    // The static keeps one reference until the program ends, so callers dropping theirs never
    // destroy the part.
    static const dsSHARED_PTR<bfsmANIM_PART> part(new bfsmANIM_PART());
    return part;
}
