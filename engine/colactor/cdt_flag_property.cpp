/*
 * Keeps an entity's collision flags in a sorted vector searched by halving, and finds that
 * property in an entity's property tree. Every change keeps the order of Before, on which all
 * lookups depend.
 */
#include "engine/colactor/cdt_flag_property.h"

#include <algorithm>
#include <functional>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"

namespace {

// Orders by text address, not alphabetically, so equal ids must share one address. std::less gives
// a total order even for unrelated pointers, which a plain < does not promise.
bool Before(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

// Depth first: the property itself, then its plain children, then its named ones. A null property
// gives null.
cdtFLAG_PROPERTY* FindIn(propBASE* property, int depth)
{
    if (auto* flags = dynamic_cast<cdtFLAG_PROPERTY*>(property))
        return flags;
    // Trees are shallow; a bound keeps a broken one from running away.
    if (!property || !property->IsContainer() || depth > 64)
        return nullptr;
    const auto* container = static_cast<const propCONTAINER*>(property);
    for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (cdtFLAG_PROPERTY* found = FindIn((*list)[i], depth + 1))
                return found;
        }
    }
    return nullptr;
}

}   // namespace

bool cdtFLAG_PROPERTY::HasFlag(dsSTRID flag) const
{
    const auto it = std::lower_bound(m_flags.begin(), m_flags.end(), flag, Before);
    // lower_bound returns the first entry not before the flag, which may be a different flag,
    // hence the equality check.
    return it != m_flags.end() && *it == flag;
}

void cdtFLAG_PROPERTY::AddFlag(dsSTRID flag)
{
    if (flag.IsEmpty() || HasFlag(flag))
        return;
    m_flags.insert(std::lower_bound(m_flags.begin(), m_flags.end(), flag, Before), flag);
}

void cdtFLAG_PROPERTY::RemoveFlag(dsSTRID flag)
{
    const auto it = std::lower_bound(m_flags.begin(), m_flags.end(), flag, Before);
    if (it != m_flags.end() && *it == flag)
        m_flags.erase(it);
}

cdtFLAG_PROPERTY* cdtFindFlagProperty(iaIACTOR* entity) { return entity ? FindIn(entity->GetContainer(), 0) : nullptr; }
