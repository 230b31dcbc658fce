// The 3D instance of an object that is an entity; null for another object,
// an entity without an instance, or null. And back: the entity whose own
// instance an instance is.
#pragma once

#include "engine/actor/ent_entity.h"
#include "engine/obj/obj_instance.h"

inline objINSTANCE* entInstanceOf(const entENTITY* entity) { return entity ? entity->GetInstance() : nullptr; }

inline objINSTANCE* entInstanceOf(const iaOBJECT* object)
{
    return entInstanceOf(dynamic_cast<const entENTITY*>(object));
}

// The entity whose own instance this is; null for scene geometry, for null,
// and for an instance that merely names an entity (one its entity has let go
// of, or a piece that points back at its source).
inline entENTITY* entOwnerOf(const objINSTANCE* instance)
{
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    return entity && entity->GetInstance() == instance ? entity : nullptr;
}
