// The 3D instance of an object that is an entity; null for another object,
// an entity without an instance, or null.
#pragma once

#include "engine/actor/ent_entity.h"

inline objINSTANCE* entInstanceOf(const entENTITY* entity) { return entity ? entity->GetInstance() : nullptr; }

inline objINSTANCE* entInstanceOf(const iaOBJECT* object)
{
    return entInstanceOf(dynamic_cast<const entENTITY*>(object));
}
