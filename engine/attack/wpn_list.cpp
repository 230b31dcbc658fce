/*
 * Keeps zoom and spread upgrades per weapon type in a small unsorted table and registers the list
 * as a property kind. The getters go through Find, which leaves the table alone, and the setters
 * through Entry, which adds a row on first use; asking about a type therefore never creates one.
 */
#include "engine/attack/wpn_list.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/os/os_stand_in.h"

const dsCLASS_MASK& wpnLIST_DESC::GetClassMask() const { return propGetKindMask(propKIND_WPN_LIST); }

wpnLIST* wpnFindList(iaIACTOR* entity)
{
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    return container ? dynamic_cast<wpnLIST*>(propFindWpnList(container)) : nullptr;
}

const wpnLIST::UPGRADES* wpnLIST::Find(dsSTRID type) const
{
    for (const UPGRADES& entry : m_upgrades) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

wpnLIST::UPGRADES* wpnLIST::Entry(dsSTRID type)
{
    if (type.IsEmpty())
        return nullptr;
    // The cast removes only the const that Find adds; Entry is not const itself, so the row may be
    // written.
    if (const UPGRADES* found = Find(type))
        return const_cast<UPGRADES*>(found);
    // The new row starts at 1 for both values, so setting a zoom of 1.5 leaves the spread at 1.
    // The pointer returned holds until the next row is added.
    m_upgrades.push_back(UPGRADES{type});
    return &m_upgrades.back();
}

float wpnLIST::GetZoomUpgrade(dsSTRID type) const
{
    const UPGRADES* entry = Find(type);
    return entry ? entry->zoom : 1.0f;
}

float wpnLIST::GetSpreadUpgradeFactor(dsSTRID type) const
{
    const UPGRADES* entry = Find(type);
    return entry ? entry->spread : 1.0f;
}

void wpnLIST::SetZoomUpgrade(dsSTRID type, float value)
{
    if (UPGRADES* entry = Entry(type))
        entry->zoom = value;
}

void wpnLIST::SetSpreadUpgradeFactor(dsSTRID type, float factor)
{
    if (UPGRADES* entry = Entry(type))
        entry->spread = factor;
}

TVX_STAND_IN("wpnLIST", "the weapon list holds only its current weapon and the per-type zoom and spread upgrades: "
                        "no slots, ammunition or notifications");
bool wpnRegisterList()
{
    BRAND_KIND* brand = propGetBrand();
    // A missing parent kind counts as success here, unlike in wpnRegisterItemList, which answers
    // false for it.
    if (!brand || !brand->FindDesc("prop_ent"))
        return true;
    if (!brand->FindDesc("wpn_list"))
        RegisterKindClass<wpnLIST_DESC, wpnLIST>("wpn_list", "prop_ent", brand, propGetKindMask(propKIND_WPN_LIST),
                                                 &propENT_DESC::s_classMask);
    return brand->FindDesc("wpn_list") != nullptr;
}
