// The state-machine side of character collision: what the character parts
// (engine/physactor) tell the state machines of entities, installed from
// here because the collision side sits below the state machines.
//
//   bsmFindFsm           the first "fsm" property (or one derived from it)
//                        of an object's property tree; null when the
//                        object is no actor or has none
//   bsmCountStanding     the standing notice of the support trackers: the
//                        count of characters on the entity of a support
//                        instance, kept by its state-machine property
//   bsmInstallCdtHooks   installs the standing notice
//
// Main thread only.
#pragma once

#include <cstdint>

class iaOBJECT;
class objINSTANCE;
class propFSM;

propFSM* bsmFindFsm(const iaOBJECT* object);
// Nothing for an instance without an entity or one without a state machine.
void bsmCountStanding(objINSTANCE* support, int32_t change);
void bsmInstallCdtHooks();
