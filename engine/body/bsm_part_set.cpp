#include "engine/body/bsm_part_set.h"

#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_part_kinds.h"

namespace {

bool InRange(bfsmPART_CATEGORY category) { return category >= 0 && category < bfsmPART_CATEGORY_COUNT; }

}   // namespace

bfsmPART* bfsmPART_SET::Find(bfsmPART_CATEGORY category, dsSTRID kind) const
{
    if (!InRange(category))
        return nullptr;
    for (const ENTRY& entry : m_lists[category])
        if (entry.kind == kind)
            return entry.part.get();
    return nullptr;
}

bool bfsmPART_SET::Add(bfsmPART_CATEGORY category, dsSTRID kind, std::unique_ptr<bfsmPART> part)
{
    if (!part || !InRange(category) || Find(category, kind))
        return false;
    m_lists[category].push_back(ENTRY{kind, std::move(part)});
    return true;
}

bfsmPART* bfsmPART_SET::GetOrCreate(bfsmPART_CATEGORY category, dsSTRID kind, bfsmBODY& body)
{
    if (bfsmPART* found = Find(category, kind))
        return found;
    const bfsmKIND_TABLE<bfsmPART>* table = nullptr;
    bfsmPART_KINDS& kinds = bfsmPartKinds();
    switch (category) {
    case bfsmPART_ANIM: table = &kinds.anim; break;
    case bfsmPART_MOVEMENT: table = &kinds.movement; break;
    case bfsmPART_RAGDOLL: table = &kinds.ragdoll; break;
    default: return nullptr;   // collision parts belong to the body
    }
    const bfsmPART_FACTORY<bfsmPART>* factory = table->Find(kind);
    std::unique_ptr<bfsmPART> made = factory ? factory->Create(body) : nullptr;
    bfsmPART* part = made.get();
    return Add(category, kind, std::move(made)) ? part : nullptr;
}

int32_t bfsmPART_SET::Count(bfsmPART_CATEGORY category) const
{
    return InRange(category) ? int32_t(m_lists[category].size()) : 0;
}

void bfsmPART_SET::Term()
{
    for (std::vector<ENTRY>& list : m_lists)
        list.clear();
}

dsSHARED_PTR<bfsmANIM_PART> chrDefaultAnimPart()
{
    static const dsSHARED_PTR<bfsmANIM_PART> part(new bfsmANIM_PART());
    return part;
}
