/*
 * Turns breaks and cleared areas reported for an entity into script events on its physics
 * property. Each function looks the property up afresh, then uses the propPHYS method or, for
 * other property types, the generic event call.
 */
#include "engine/physactor/phys_events.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"

propBASE* physFindProperty(entENTITY* entity) { return entity ? propFindPhys(entity->GetContainer()) : nullptr; }

void physRaiseBreakHappened(entENTITY* entity, int nmb, physBREAK_LISTENER* listener)
{
    propBASE* property = physFindProperty(entity);
    // The cast gives null both for a missing property and for one that is not a propPHYS; either
    // way the generic call receives the property, with nmb passed by address.
    if (auto* phys = dynamic_cast<propPHYS*>(property))
        phys->FireBreakHappened(nmb);
    else
        physRaisePropertyEvent(property, physEVENT_BREAK_HAPPENED, &nmb);
    if (physSYSTEM* system = physGetSystem())
        system->NotifyBreak(listener);
}

void physRaiseFlexibleBreak(entENTITY* entity)
{
    propBASE* property = physFindProperty(entity);
    if (auto* phys = dynamic_cast<propPHYS*>(property))
        phys->FireFlexibleBreak();
    else
        physRaisePropertyEvent(property, physEVENT_FLEXIBLE_BREAK, nullptr);
}

void physRaiseAreaCleared(entENTITY* entity, int nmb)
{
    propBASE* property = physFindProperty(entity);
    if (auto* phys = dynamic_cast<propPHYS*>(property))
        phys->FireAreaCleared(nmb);
    else
        physRaisePropertyEvent(property, physEVENT_AREA_CLEARED, &nmb);
}
