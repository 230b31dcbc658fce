// World synchronisation's messages: the sync interface "SYNC_WORLD" with
// its six messages and their records, the world's least event domain, and
// the script-synchronisation events (mpWORLD_SYNC).
//
// Messages of "SYNC_WORLD" (static context, flags 2, one variant), to the
// low 32 bits of a client mask, with the current machine's network manager
// as target:
//   0 "SYNC_START_STREAMING"   bare; the sender starts streaming its world
//   1 "SYNC_END_INITIAL_SYNC"  bare; the stream ended (answered by 2)
//   2 "SYNC_SYNC_CONFIRM"      bare
//   3 "SYNC_RT_ENTITY"         REPLICATE_DATA: an own entity's creation
//   4 "SYNC_SET_FARM_STATE"    SYNC_FARM_STATE_DATA {id, present}
//   5 "SYNC_DESTROY_ENTITY"    UID_DATA: an own entity's destruction
// Every message but 0 and 2 is dropped unless its sender is in the
// receiver's stream mask (its SYNC_START_STREAMING arrived after `Begin`);
// 0 is lost before `Begin`. A record that does not read back, a creation
// of a kind no machine numbered, a destruction of an id the sender does not
// own, and a farm state of an unknown id are dropped and counted
// (mpENTITY_MAP::GetWorldDropCount), the world unchanged.
//
// Domain events (interned names "msgWorldSync", "msgSyncEntity",
// "msgSyncFarmedEntity", "msgDestroyEntity", "evtEntCreate") go through the
// machine's event domain (gs_mp_event_domain.h), whose messages travel as
// "DOMAIN_MESSAGE" of the interface "SYNC_DOMAIN" (mp_sync_domain.h); the
// world synchronisation is the domain's first listener and a world event's
// data is its record bytes. Start resets the domain, adds the listener,
// hands it the host (as coordinator) and the connected clients and starts
// it: the coordinator elects the host, which migrates when it leaves.
// Every machine executes the events in the host's order; each message the
// domain takes is followed by its run loop (mpRunWorldDomain), as the match
// manager's timed run does. Outside a started domain an event executes at
// once. A client that finishes joining prints
// "mp: event domain synced as client N at exec id E", and every member
// prints "mp: event domain host is client C" when a change of host runs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_replicate.h"

class mpSYNC_INTERFACE;
class mpMANAGED_EVENT_DOMAIN;
class mpDOMAIN_LISTENER;

// Local indices of the "SYNC_WORLD" messages.
enum : int32_t {
    mpSYNC_START_STREAMING = 0,
    mpSYNC_END_INITIAL_SYNC = 1,
    mpSYNC_SYNC_CONFIRM = 2,
    mpSYNC_RT_ENTITY = 3,
    mpSYNC_SET_FARM_STATE = 4,
    mpSYNC_DESTROY_ENTITY = 5
};

// The longest state a creation carries.
inline constexpr uint32_t mpWORLD_STATE_MAX = mpSNAPSHOT_BYTES;

// {id}: the id in its entity id wire form.
struct UID_DATA {
    static constexpr const char* kTypeName = "UID_DATA";
    int32_t id = mpENTITY_ID_NONE;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// {id, state}: the id, the state's byte count (16 bits, at most
// mpWORLD_STATE_MAX) and its bytes.
struct SYNC_ENTITY_DATA {
    static constexpr const char* kTypeName = "SYNC_ENTITY_DATA";
    int32_t id = mpENTITY_ID_NONE;
    std::vector<uint8_t> state;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// {info, id, state}; on the wire id, state (as SYNC_ENTITY_DATA), then the
// REPLICATE_INFO. Reading fails for a kind that is not numbered.
struct REPLICATE_DATA {
    static constexpr const char* kTypeName = "REPLICATE_DATA";
    REPLICATE_INFO info;
    int32_t id = mpENTITY_ID_NONE;
    std::vector<uint8_t> state;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// {id, present}: the id, then present as one bit.
struct SYNC_FARM_STATE_DATA {
    static constexpr const char* kTypeName = "SYNC_FARM_STATE_DATA";
    int32_t id = mpENTITY_ID_NONE;
    bool present = false;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// {value}: 32 raw bits, byte-reversed when the stream swaps bytes.
struct WORL_SYNC_STATE_DATA {
    static constexpr const char* kTypeName = "WORL_SYNC_STATE_DATA";
    uint32_t value = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The interfaces, built on first use (the network manager's constructor
// builds them, so every machine's dispatcher registers them).
mpSYNC_INTERFACE& mpWorldSyncInterface();
mpSYNC_INTERFACE& mpWorldDomainInterface();

// Sends one "SYNC_WORLD" message from the current machine to the low 32
// bits of mask (nothing for 0): a bare one (0-2) without record, else the
// record's bytes.
void mpWorldSendBare(uint64_t mask, int32_t message);
void mpWorldSendRecord(uint64_t mask, int32_t message, const ds::BIT_STREAM& record);

// Issues a domain event from the current machine (see above): `payload` is
// the event's record bytes.
void mpWorldIssueEvent(dsSTRID eventId, const std::vector<uint8_t>& payload);
// The data value a world event or message carries: its record bytes.
dsDATA mpWorldEventData(const std::vector<uint8_t>& payload);

// An entity's event and message through the world synchronisation's
// listener: the payload is the entity's network id (UID_DATA bytes), then
// the parameter list as the parameter synchronisation packs it (nothing for
// none or an empty list), so each machine's event listeners receive
// {sender, name, id, list} with entity references as the same entities.
// The event runs on every machine in the host's order; the message on the
// one client (at once for the own index). False, nothing sent, for the id
// -1, a null or empty name, a list that does not travel, or a domain that
// has not started.
bool mpWorldIssueEntityEvent(int32_t netId, const char* name, const dsPARAM_LIST_VIEW* params = nullptr);
bool mpWorldSendEntityMessage(int32_t client, int32_t netId, const char* name,
                              const dsPARAM_LIST_VIEW* params = nullptr);
// Writes such a payload (replacing `out`); false for the id -1 or a list
// that does not travel. Reads one: the id, and the list appended to `params`. False
// when the id does not read or the list does not read back whole.
bool mpWorldWriteEntityPayload(int32_t netId, const dsPARAM_LIST_VIEW* params, std::vector<uint8_t>& out);
bool mpWorldReadEntityPayload(const std::vector<uint8_t>& payload, int32_t& netId, dsVECTOR_PARAM_LIST& params);

// Runs the machine's received domain events with runPermitted set; nothing
// before the domain started or inside a delivery.
void mpRunWorldDomain(mpENTITY_MAP& world);
// The world's domain of a machine (mpENTITY_MAP::GetEventDomain builds it)
// and the world synchronisation's listener.
std::unique_ptr<mpMANAGED_EVENT_DOMAIN> mpMakeWorldDomain(mpENTITY_MAP& world);
mpDOMAIN_LISTENER& mpWorldDomainListener();

// The interned domain event names.
struct mpWORLD_EVENT_NAMES {
    dsSTRID msgWorldSync, msgSyncEntity, msgSyncFarmedEntity, msgDestroyEntity, evtEntCreate;
};
const mpWORLD_EVENT_NAMES& mpWorldEventNames();

// {parameter list bytes}: a parameter list in its typed-value form
// (16-bit count, bytes), the form a script sync object's "params" value
// travels in (mpactor/mp_sync_script.h). Its type index is fixed when the
// world's interfaces register, beside the world's own records.
struct mpSYNC_SCRIPT_PARAMS : mpBYTES_RECORD {
    static constexpr const char* kTypeName = "SYNC_SCRIPT_PARAMS";
};

struct mpSENT_EVENT {
    dsSTRID name;
    dsVECTOR_PARAM_LIST params;
};

// The script-synchronisation events of a machine that joined a world
// ("evtCreateEntity", "evtEntCreate" with their parameter lists): issued
// as domain events by name, the list packed as the event's payload
// (mpPackParamsForSend, gs_mp_paramsync.h), so each machine's listeners
// (AddEventListener) receive them, with the list, in one order; the host
// makes an "evtEntCreate" entity on receipt (mpactor/mp_world_creation.h).
// "evtCreateEntity" goes through the session sync object instead
// (mpSESSION_SCRIPT_HOOKS), which creates it on every machine.
class mpWORLD_SYNC {
public:
    // False, nothing sent (and a line on stderr), when the list cannot
    // travel whole (gs_mp_paramsync.h).
    static bool SendEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params);
    // The list a received event's payload carries, appended to `params`;
    // false (counted by the parameter sync) when it does not read back.
    static bool ReadEventParams(const std::vector<uint8_t>& payload, dsVECTOR_PARAM_LIST& params);
    // The last events sent (at most 64), oldest first.
    static const dsVECTOR<mpSENT_EVENT>& GetSent();
    static void ClearSent();
};
