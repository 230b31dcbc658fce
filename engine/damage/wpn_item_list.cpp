/*
 * Finds the item side of an owner's weapon list, tells weapon items by the property they carry,
 * and gives the base list's answer on grades, which is none for every gun type.
 */
#include "engine/damage/wpn_item_list.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("wpnITEM_LIST::GetGrade", "the weapon lists' upgrade grades per gun type (\"GiveSplashRadiusUpgrade\" "
                                       "and the others): no list keeps grades yet, so splash radii keep factor 1");
const wpnGRADE* wpnITEM_LIST::GetGrade(dsSTRID) const { return nullptr; }

wpnITEM_LIST* wpnFindItemList(const entENTITY* owner)
{
    if (!owner)
        return nullptr;
    // A list property that does not implement wpnITEM_LIST gives null here, just like a missing
    // one.
    return dynamic_cast<wpnITEM_LIST*>(propFindWpnList(owner->GetContainer()));
}

bool wpnIsWeaponItem(const entENTITY* entity) { return entity && propFindWeapon(entity->GetContainer()) != nullptr; }
