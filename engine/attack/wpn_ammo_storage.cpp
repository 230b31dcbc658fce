/*
 * Reads ammunition descriptions by type and builds one reserve for each; clips then look their
 * reserve up by type. ReadParams must run before Init, which makes reserves only for the
 * descriptions present at that moment.
 */
#include "engine/attack/wpn_ammo_storage.h"

#include "engine/ps/ps_section.h"

void wpnAMMO_STORAGE_PARAMS::ReadParams(const psSECTION& section)
{
    if (section.IsNull())
        return;
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID type = section.GetKeyName(i);
        const psSECTION sub = section.GetSectionDef(type.GetStr());
        if (sub.IsNull())
            continue;
        wpnAMMO_DESC* desc = nullptr;
        for (const dsREF_PTR<wpnAMMO_DESC>& known : m_descs)
            if (known->type == type)
                desc = known.Get();
        if (!desc) {
            desc = new wpnAMMO_DESC();
            desc->type = type;
            m_descs.Push(dsREF_PTR<wpnAMMO_DESC>(desc));
        }
        // The present value is the default, so a later section overrides only the keys it names:
        // after ammoMax 90, one with just ammoInitial 30 keeps the 90.
        desc->ammoMax = sub.GetFloatDef("ammoMax", desc->ammoMax);
        desc->ammoInitial = sub.GetFloatDef("ammoInitial", desc->ammoInitial);
        desc->ammoInitialClip = sub.GetFloatDef("ammoInitialClip", desc->ammoInitialClip);
    }
}

void wpnAMMO_STORAGE::Init(const wpnAMMO_STORAGE_PARAMS* params)
{
    // Cleared before the null test, so null parameters also drop the old reserves.
    m_reserves.Clear();
    if (!params)
        return;
    for (const dsREF_PTR<wpnAMMO_DESC>& desc : params->GetDescs()) {
        auto* reserve = new wpnAMMO_RESERVE();
        // The description is shared, not copied, so re-reading it changes the limits of existing
        // reserves.
        reserve->desc = desc;
        m_reserves.Push(dsREF_PTR<wpnAMMO_RESERVE>(reserve));
    }
}

wpnAMMO_RESERVE* wpnAMMO_STORAGE::FindEntry(dsSTRID type) const
{
    if (type.IsEmpty())
        return nullptr;
    for (const dsREF_PTR<wpnAMMO_RESERVE>& reserve : m_reserves)
        if (reserve->desc && reserve->desc->type == type)
            return reserve.Get();
    return nullptr;
}
