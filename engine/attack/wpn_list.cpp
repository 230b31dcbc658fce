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

TVX_STAND_IN("wpnLIST", "the weapon list holds only its current weapon: no slots, ammunition, upgrades or "
                        "notifications");
bool wpnRegisterList()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return true;
    if (!brand->FindDesc("wpn_list"))
        RegisterKindClass<wpnLIST_DESC, wpnLIST>("wpn_list", "prop_ent", brand, propGetKindMask(propKIND_WPN_LIST),
                                                 &propENT_DESC::s_classMask);
    return brand->FindDesc("wpn_list") != nullptr;
}
