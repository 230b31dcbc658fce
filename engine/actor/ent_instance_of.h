// The 3D instance of an actor that is an entity; null for another actor,
// an entity without an instance, or null.
#pragma once

#include "engine/actor/ent_entity.h"

inline objINSTANCE* entInstanceOf(const iaIACTOR* actor)
{
    const auto* entity = dynamic_cast<const entENTITY*>(actor);
    return entity ? entity->GetInstance() : nullptr;
}
