// Synchronised script events of objects that are not entities: the sync
// interface "SSL_SYNC_OBJECT" and its message "MP_SSL_EVENT".
//
// One machine asks the other machines of a session to call a script
// function, by name and with a named parameter list, on their copy of an
// object. The
// object is named by the network id of its replicated state
// (mp/mp_sync_state.h), which each machine registers under the object's
// name; the state answers the script object the event goes to through
// mpSCRIPT_EVENT_TARGET. Domains use it (gsDOMAIN::MPSendEvent).
//
// The record of "MP_SSL_EVENT": the event name (a length byte and at most
// mpSSL_EVENT_NAME_MAX characters), then the parameter list in the
// typed-value form (mp/mp_typed_value.h), nothing for no list. A list with
// a value that has no typed-value form (a script object reference) is not
// sent. While a received event runs, the event variable "SyncContext" is
// "sync". A record that does not read back, an unknown id or a state that
// is no event target raises nothing.
//
// mpSslSyncObjectInterface must be built before the dispatchers register
// their interfaces (the domains' multiplayer side builds it when it is
// installed). Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ssl/ssl_obj_ref.h"

class dsDATA;
class dsVECTOR_PARAM_LIST;
class mpSYNC_INTERFACE;
class mpSYNC_STATE;

// The longest event name that travels.
inline constexpr uint32_t mpSSL_EVENT_NAME_MAX = 63;

// Targets of mpSendObjectScriptEvent besides a client index (0-63).
enum : int32_t {
    mpSSL_TARGET_ALL = -1,      // every client, this machine included
    mpSSL_TARGET_OTHERS = -2,   // every client but this machine
};

// What a replicated state that receives script events answers.
class mpSCRIPT_EVENT_TARGET {
public:
    virtual ~mpSCRIPT_EVENT_TARGET() = default;
    // The script object the object's events go to (null: none).
    virtual sslOBJ_REF GetScriptObject() const = 0;
};

// The interface, built on first use.
mpSYNC_INTERFACE& mpSslSyncObjectInterface();

// The clients a target names: the client's bit for 0-63; every client for
// mpSSL_TARGET_ALL; every client but this machine's for another negative
// target. In a session where this machine has no client index,
// mpSSL_TARGET_ALL is client 0 alone and the other negative targets name
// nobody; outside a session this machine is client 0.
uint64_t mpScriptEventMask(int32_t target);

// Sends the event `name` with the parameter list `params` (a "params"
// value; null or empty for none) to the target's copies of the object whose
// replicated state is `state`. False, sending nothing, for an empty or
// over-long name, parameters without a typed-value form or longer than a
// payload holds, a state without network id or an interface that the
// current machine's dispatcher has not registered.
bool mpSendObjectScriptEvent(mpSYNC_STATE& state, int32_t target, const char* name, const dsDATA* params);

// Calls the script function `name` of the object with the parameters
// matched to its parameters by name, "SyncContext" being "sync" meanwhile
// (and valueless after). A class without that function changes nothing.
void mpRaiseSyncedScriptEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params, const sslOBJ_REF& object);
