// Synchronised script events: one machine asks the other machines of a
// session to call a script function, by name and with arguments, on their
// copy of the same object. The sync interface "SSL_SYNC_OBJECT" addresses
// objects that are not entities: the network id of their replicated state
// (mp/mp_sync_state.h), which each machine registers under the object's
// name; the state answers the script object the event goes to through
// mpSCRIPT_EVENT_TARGET. Domains and the music system use it.
//
// Its messages: "MP_SSL_EVENT" (index 0, a named parameter list) and
// "MP_SSL_EVENT2" (index 1, a list of values). Both records have one form,
// which the entities' events (prop_syncable.h) share: the event name (a
// length byte, then at most mpSSL_EVENT_NAME_MAX characters; length 0 for
// a name never interned on the sender), then the list as the parameter
// synchronisation packs it (mp/gs_mp_paramsync.h), so that an entity
// reference arrives as the same entity; nothing for an empty list. While a
// received event runs, the event variable "SyncContext" is "sync". A record
// that does not read back, an unknown id or a state that is no event target
// raises nothing.
//
// mpSslSyncObjectInterface must be built before the dispatchers register
// their interfaces (the domains' multiplayer side builds it when it is
// installed). Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class mpSYNC_INTERFACE;
class mpSYNC_STATE;
struct mpTARGET;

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

// Local indices of the interface's messages.
inline constexpr int32_t mpSSL_MSG_EVENT = 0;    // "MP_SSL_EVENT"
inline constexpr int32_t mpSSL_MSG_EVENT2 = 1;   // "MP_SSL_EVENT2"

// The records. The writers take the name without interning it; they fail
// for a name longer than mpSSL_EVENT_NAME_MAX, a list the parameter
// synchronisation refuses, or a record above mpPAYLOAD_MAX_RECORD. The
// readers fail for a name longer than the record holds or holding a zero
// byte and for a list that does not read back whole; a length-0 name reads
// as the null id.
bool mpWriteSslEventRecord(const char* name, const dsPARAM_LIST_VIEW& params, dsVECTOR<uint8_t>& out);
bool mpWriteSslEventValuesRecord(const char* name, const dsREF_VECTOR& values, dsVECTOR<uint8_t>& out);
bool mpReadSslEventRecord(const dsVECTOR<uint8_t>& record, dsSTRID& name, dsVECTOR_PARAM_LIST& params);
bool mpReadSslEventValuesRecord(const dsVECTOR<uint8_t>& record, dsSTRID& name, dsREF_VECTOR& values);

// The common send steps: the record of `name` and the list goes as message
// `message` of the interface `to.interfaceId` about `to.object` to the
// clients of `target` (mpScriptEventMask). False, sending nothing, for a
// record that cannot be written, a mask of nobody or an interface that the
// current machine's dispatcher has not registered (the interface's own skip
// test may still hold the message back).
bool mpBroadcastScriptEvent(int32_t target, const char* name, const dsPARAM_LIST_VIEW& params, const mpTARGET& to,
                            int32_t message);
bool mpBroadcastScriptEventValues(int32_t target, const char* name, const dsREF_VECTOR& values, const mpTARGET& to,
                                  int32_t message);

// Sends the event `name` with the parameter list `params` (a "params"
// value; null or empty for none) to the target's copies of the object whose
// replicated state is `state`. False, sending nothing, for an empty or
// over-long name, parameters without a typed-value form or longer than a
// payload holds, a state without network id or an interface that the
// current machine's dispatcher has not registered.
bool mpSendObjectScriptEvent(mpSYNC_STATE& state, int32_t target, const char* name, const dsDATA* params);
// The same with a list of values ("MP_SSL_EVENT2").
bool mpSendObjectScriptEventValues(mpSYNC_STATE& state, int32_t target, const char* name, const dsREF_VECTOR& values);

// The co-op replication rule of a script native that acts on its own
// machine: in an online co-op game ("IsCoop" true, "IsSplitScreen" false)
// the host ("IsHost" true) sends the call, its arguments in order as a
// value list, to every other machine through the object's state
// ("MP_SSL_EVENT2", target mpSSL_TARGET_OTHERS), unless "SyncContext" is
// "sync" (the call replays a received event) or "local" (the script asked
// for a local call). Answers whether it went out; nothing goes for a null
// state (no machine could find the object).
bool mpReplicateScriptCall(mpSYNC_STATE* state, const char* name, int count, const dsDATA* arguments);

// Sets the event variable "SyncContext" to "sync" for the calling thread
// for its lifetime and gives it its earlier value (or none) again after.
class mpSYNC_CONTEXT_SCOPE {
public:
    mpSYNC_CONTEXT_SCOPE();
    ~mpSYNC_CONTEXT_SCOPE();
    mpSYNC_CONTEXT_SCOPE(const mpSYNC_CONTEXT_SCOPE&) = delete;
    mpSYNC_CONTEXT_SCOPE& operator=(const mpSYNC_CONTEXT_SCOPE&) = delete;

private:
    int32_t m_var = -1;
    bool m_hadValue = false;
    dsDATA m_previous;
};

// Calls the script function `name` of the object with the parameters
// matched to its parameters by name (Values: the values in order),
// "SyncContext" being "sync" meanwhile and its earlier value again after.
// Nothing for a null object or name; a class without that function changes
// nothing.
void mpRaiseSyncedScriptEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params, const sslOBJ_REF& object);
void mpRaiseSyncedScriptEventValues(dsSTRID name, const dsREF_VECTOR& values, const sslOBJ_REF& object);
