// The world's shared entities of the running level.
//
// When a level starts (the managers take the scene) every instance of the
// scene that has an entity, in the order the level made them (the scene's
// list backwards: slots are reused, most recently freed first), is
// registered with the current machine's network manager as a farm entity
// under its name; then the world begins (mpENTITY_MAP::StartWorld),
// so these and the farm objects registered while the level loaded (its
// domains, the music system) take farm ids 0x3F0000 | serial in one order,
// the same on every machine that loads the level. With debug output on, stderr carries
//   mp: world ids: N shared entities, checksum 0xXXXXXXXX
// (N static farm entities, the CRC-32 of their names). When the level ends
// the world ends and the level's records go.
//
// A network-managed entity ("MPIsManaged" on its "prop_syncable_entity")
// not registered yet files its own sync record there, under its instance
// name, so its id leads to the entity (FindByEntity, the update scheduler's
// owner record) and its own teardown retires it; the others get a plain
// record without entity.
//
// Main thread only.
#pragma once

#include <cstdint>

class objSCENE;

// Registers the scene's entities and begins the world; answers the number
// of static farm entities (-1 without a scene).
int32_t mpFarmWorldStart(objSCENE* scene);
// Ends the world and forgets the level's records.
void mpFarmWorldEnd();
// Adds the level-start and level-end hooks (once); true.
bool mpFarmWorldInstall();
