// Event ids of the state-machine run time.
//
// State machines, their holders, the use processor and the smart objects
// exchange commands as event ids: a group name ("fsm", "sync", "smt",
// "timer", "anim_manual") and an event name joined by two underscores,
// interned once. Each getter interns its id on the first call and returns the
// same id ever after. The getters take no lock; their callers run on the
// main thread.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_event_id.h"

// The id of group + "__" + name, interned (a null part counts as "").
dsSTRID fsmJoinEventId(const char* group, const char* name);

// "fsm__reset": a machine, a holder or a controller is reset.
const fsmKEPT_EVENT_ID& fsmGetResetEventId();
// "fsm__reset_multi": the character body's reset of several machines.
const fsmKEPT_EVENT_ID& fsmGetResetMultiEventId();
// "fsm__attach_sub_fsm": a sub-machine is attached.
const fsmKEPT_EVENT_ID& fsmGetAttachSubFsmEventId();
// "smt__cmd_detach": detach a user from a smart object.
const fsmKEPT_EVENT_ID& smtGetCmdDetachEventId();
// "smt__cmd_detach_term": the same at termination.
const fsmKEPT_EVENT_ID& smtGetCmdDetachTermEventId();
// "smt__cmd_update_place_hld" (data: the smart object): a place holder
// takes its start placement from the object again.
const fsmKEPT_EVENT_ID& smtGetCmdUpdatePlaceHldEventId();
// "anim_manual__set_fraction" (a float*): a sequence player moves its
// sequence to that fraction of its length.
const fsmKEPT_EVENT_ID& fsmGetAnimSetFractionEventId();
