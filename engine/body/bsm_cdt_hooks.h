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
//   bsmFindBody          the body (bfsmBODY) an object owns: a body with an
//                        owner registers itself for its lifetime
//   bsmFillPushRecord    the push fill of the movers: the push record of the
//                        body the entity of an instance owns (none for an
//                        entity without one, or an AI unit when asked to
//                        skip them)
//   bsmInstallCdtHooks   installs the standing notice and the push fill
//
// Main thread only.
#pragma once

#include <cstdint>

class bfsmBODY;
class iaOBJECT;
class objINSTANCE;
class propFSM;
struct cdtPUSH_BODY;

propFSM* bsmFindFsm(const iaOBJECT* object);
// Nothing for an instance without an entity or one without a state machine.
void bsmCountStanding(objINSTANCE* support, int32_t change);
void bsmAddBody(const iaOBJECT* owner, bfsmBODY* body);
void bsmRemoveBody(const bfsmBODY* body);
// The first body registered for the owner; null without one.
bfsmBODY* bsmFindBody(const iaOBJECT* owner);
bool bsmFillPushRecord(objINSTANCE* instance, bool skipAi, cdtPUSH_BODY& out);
void bsmInstallCdtHooks();
