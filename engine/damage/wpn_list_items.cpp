/*
 * Reaches a character's weapon list through its property container and answers grade and
 * weapon-item questions, with neutral answers when something is missing.
 */
#include "engine/damage/wpn_list_items.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"

wpnLIST_ITEMS* wpnFindListItems(const entENTITY* owner)
{
    if (!owner)
        return nullptr;
    return dynamic_cast<wpnLIST_ITEMS*>(propFindWpnListBase(owner->GetContainer()));
}

wpnGRADE wpnFindGrade(const entENTITY* shooter, dsSTRID gunType)
{
    // Starts with all factors 1, so GetGrade's false, which leaves it unchanged, needs no check.
    wpnGRADE grade;
    if (const wpnLIST_ITEMS* list = wpnFindListItems(shooter))
        list->GetGrade(gunType, grade);
    return grade;
}

bool wpnIsWeaponItem(const entENTITY* entity) { return entity && propFindWeapon(entity->GetContainer()) != nullptr; }
