#include "engine/world/ws_phys_system.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_world_listener.h"

void wsPHYS_SYSTEM::OnCollisionEvent(physCOLLISION_EVENT* event)
{
    objINSTANCE* instance = event && event->link ? event->link->GetOwner() : nullptr;
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    if (propCONTAINER* container = entity ? entity->GetContainer() : nullptr)
        container->OnContact(*event);
}
