// sfxUpdateList: advances the effects an entity has attached.
//
// Entities that run their own update (the physics point and shard entities)
// call this where the entity's own update would advance its effect list.
// The list's effects take the frame time; the owner is the entity whose
// list it is. A null list does nothing.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_entity.h"

inline void sfxUpdateList(entEFFECTS* list, entENTITY* owner, float timeStep)
{
    (void)owner;   // no effect class reads its owner yet
    if (list != nullptr)
        list->Update(timeStep);
}
