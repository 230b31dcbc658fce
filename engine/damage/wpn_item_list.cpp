#include "engine/damage/wpn_item_list.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"

wpnITEM_LIST* wpnFindItemList(const entENTITY* owner)
{
    if (!owner)
        return nullptr;
    return dynamic_cast<wpnITEM_LIST*>(propFindWpnList(owner->GetContainer()));
}

bool wpnIsWeaponItem(const entENTITY* entity) { return entity && propFindWeapon(entity->GetContainer()) != nullptr; }
