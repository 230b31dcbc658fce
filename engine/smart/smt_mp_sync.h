// The smart objects' synchronisation between machines: the sync interface
// "propSMT" with the messages of smt_mp_records.h, their senders and their
// handlers.
//
// A message is about one place: the property's entity (by its network
// identity) and the place's index in its group (-1 for the object itself).
// It goes to every other machine of a running session, and only when the
// entity has a network identity that is settled; without a session nothing
// is sent. A receiver finds its own copy of the place and mirrors:
//   MP_MSG_ID_SMT_USER_ATTACH      the user (by its network id) attached at
//                                  the action (smtOBJ::AttachNow of its
//                                  state machine)
//   MP_MSG_ID_SMT_USER_DETACH      the user leaves (an abort with isAbort)
//   MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_ON / _OFF  the place's count of
//                                  streaming preloads up or down
//   MP_MSG_ID_SMT_LOGIC_SYNC_SET / _RESET      the place's logic-sync unit
//                                  takes the state, or none
//   MP_MSG_ID_SMT_SSL_EVENT_NONMANAGED         the script function of the
//                                  name called on the place's script object
//                                  with the parameters
// What a receiver does never goes out again.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"

class mpSYNC_INTERFACE;
class smtOBJ;
class smtOBJ_SINGLE;

// The interface "propSMT" (made once).
mpSYNC_INTERFACE& smtSyncInterface();

// The place's attach (with the entry action) or detach to the others.
void smtNetSendAttach(const smtOBJ_SINGLE& place, dsSTRID action);
void smtNetSendDetach(const smtOBJ_SINGLE& place, bool isAbort);
// The place's logic-sync state (set: its unit's state), or its reset.
void smtNetSendLogicSync(const smtOBJ_SINGLE& place, bool isSet);
// One streaming preload of the place more (on) or less.
void smtNetSendAnimPreload(const smtOBJ_SINGLE& place, bool isOn);
// The script event to the client (-1: every other machine); false when
// nothing went out (no session, no identity, a name or list that does not
// travel).
bool smtNetSendEvent(const smtOBJ& place, int32_t clientId, dsSTRID name, const dsVECTOR_PARAM_LIST& params);
