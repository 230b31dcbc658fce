// sfxUpdateList: advances the effects an entity has attached.
//
// Entities that run their own update (the physics point and shard entities)
// call this where the entity's own update would advance its effect list:
// each effect's update (sfxUpdateOne, sfx_entity_effects.h) with the owner.
// A null list, or one the effect registry did not make, does nothing.
//
// Main thread only.
#pragma once

class entEFFECTS;
class entENTITY;

void sfxUpdateList(entEFFECTS* list, entENTITY* owner, float timeStep);
