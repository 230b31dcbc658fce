#include "engine/world/ws_phys_system.h"

#include "engine/actor/ent_entity.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"

void wsPHYS_SYSTEM::OnCollisionEvent(physCOLLISION_EVENT* event)
{
    objINSTANCE* instance = event && event->link ? event->link->GetOwner() : nullptr;
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    if (entity)
        entity->OnContact(*event);
}

int wsPHYS_SYSTEM::GetWeightClass(const physBODY_LINK* link) { return physWeightClassOf(link); }

int wsPHYS_SYSTEM::IsWeightClassAtLeast(const physBODY_LINK* link, int minimum, int unclassified)
{
    const int32_t weightClass = physWeightClassOf(link);
    if (weightClass == 0)
        return unclassified;
    return physWeightAtLeast(weightClass, minimum) ? 1 : 0;
}
