// Network events: the network manager's event sender and the multiplayer
// event-handler map.
//
// An event names one synchronised object (its network id) and the sync
// interface whose handlers take it (the interface's id), and carries an
// optional record. mpSendNetEvent hands it to every joined client of the
// session and to this machine itself (also when no session runs); on each
// machine the handler registered for (event name, interface id) gets the
// object's id and the record. An event nobody handles is dropped.
//
// The events travel as the message "MP_NET_EVENT:EVENT" of the sync
// interface "MP_NET_EVENT" in the extended context {network id, interface
// id}; its record is the event name (a length byte and at most
// mpNET_EVENT_NAME_MAX characters) followed by the event's own record.
// mpNetEventInterface must be built before the dispatchers register their
// interfaces (classes that send events build it in their registration).
//
// The handlers live in one process-wide multimap, mpINTERFACE_EVENT_MAP
// (mpHandlerMapInstance). A key {event name, interface id} may hold several
// handlers, the newest first (a handler object once). mpDispatchNamedEvent
// (the map's Fire) hands an event about one object on this machine to the
// handlers of every id its interface answers (mpSYNC_INTERFACE::ResolveId
// walked from -1, so an extending interface's handlers come before those of
// the interfaces it extends), with the
// state bit APP_APPLYING_HOST_STATE and the script call-context byte set to
// 1 and the event manager's delivery held on the thread; all three are back
// as they were afterwards.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class dsPARAM_LIST_VIEW;
class mpSYNC_HOLDER;
class mpSYNC_INTERFACE;

// The longest event name that travels.
inline constexpr uint32_t mpNET_EVENT_NAME_MAX = 63;

class mpNET_EVENT_HANDLER {
public:
    virtual ~mpNET_EVENT_HANDLER() = default;
    // The event arrived for the object with `netId` from client `sender`;
    // `record` holds `size` bytes (none for an empty event).
    virtual void Handle(int32_t sender, int32_t netId, const uint8_t* record, uint32_t size) = 0;
    // A named event dispatched on this machine about the object of
    // `holder` (mpDispatchNamedEvent): `a` and `parameters` are the
    // dispatcher's, passed on untouched. A handler of network events only
    // takes none.
    virtual void HandleNamed(mpSYNC_HOLDER& holder, int32_t a, dsSTRID name, void* parameters)
    {
        (void)holder;
        (void)a;
        (void)name;
        (void)parameters;
    }
};

// The subscriptions of handlers to {event, interface id}: 17 buckets from
// the first subscription on, chained nodes taken from a pool that grows in
// blocks. The key hash mixes the event's text and the interface id with a
// multiplier and an addend drawn at construction, so bucket positions
// differ from run to run; only key equality, newest-first order within a
// key and the interface-chain order of Fire are relied on.
class mpINTERFACE_EVENT_MAP {
public:
    struct NODE {
        NODE* next = nullptr;          // in the bucket
        const char* event = nullptr;   // interned text of the event id
        int32_t interfaceId = -1;
        mpNET_EVENT_HANDLER* handler = nullptr;
        mpSYNC_INTERFACE* subscriber = nullptr;
    };
    static constexpr int32_t kBucketCount = 17;

    mpINTERFACE_EVENT_MAP();
    ~mpINTERFACE_EVENT_MAP();
    mpINTERFACE_EVENT_MAP(const mpINTERFACE_EVENT_MAP&) = delete;
    mpINTERFACE_EVENT_MAP& operator=(const mpINTERFACE_EVENT_MAP&) = delete;

    // Puts the handler first under the key; a handler there already stays
    // where it is. False for an empty event or handler or a negative id.
    bool Subscribe(dsSTRID event, int32_t interfaceId, mpNET_EVENT_HANDLER* handler,
                   mpSYNC_INTERFACE* subscriber = nullptr);
    // The first (newest) node of the key; null when none.
    const NODE* Find(dsSTRID event, int32_t interfaceId) const;
    // The next node after `node` with the same key; null when none.
    static const NODE* FindNext(const NODE* node);
    // mpDispatchNamedEvent's work (see the top).
    void Fire(mpSYNC_HOLDER* holder, int32_t a, dsSTRID event, void* parameters);
    // Returns every node to the pool; no buckets until the next Subscribe.
    void Clear();

    int32_t GetCount() const { return m_count; }
    int32_t GetBucketCount() const { return m_buckets.Count(); }

private:
    uint32_t Hash(const char* event, int32_t interfaceId) const;
    NODE* TakeNode();

    uint32_t m_multiplier;
    uint32_t m_addend;
    int32_t m_count = 0;
    dsVECTOR<NODE*> m_buckets;
    dsVECTOR<NODE*> m_blocks;   // the pool's blocks
    NODE* m_free = nullptr;
};

// The one map, built on first use.
mpINTERFACE_EVENT_MAP& mpHandlerMapInstance();

// The interface the events travel on, built on first use.
mpSYNC_INTERFACE& mpNetEventInterface();

// Subscribes the handler for the event under the interface id (the map's
// Subscribe).
bool mpRegisterNetEventHandler(dsSTRID event, int32_t interfaceId, mpNET_EVENT_HANDLER* handler);
// The first (newest) handler of (event, interface id); null when none.
mpNET_EVENT_HANDLER* mpFindNetEventHandler(dsSTRID event, int32_t interfaceId);
// Calls HandleNamed of every handler of {name, id}, newest first, for each id of the holder's interface (see the top);
// nothing for a null holder or a holder without interface.
void mpDispatchNamedEvent(mpSYNC_HOLDER* holder, int32_t a, dsSTRID name, void* parameters);
// Forgets every handler (shut-down and tests).
void mpClearNetEventHandlers();

// Sends the event to every joined client and to this machine. False, sending
// nothing, for an empty or over-long name, a record longer than the payload
// allows, or while the event interface is not registered with the current
// machine's dispatcher.
bool mpSendNetEvent(int32_t interfaceId, int32_t netId, dsSTRID event, const void* record, uint32_t size);
// An event whose record is a parameter list, packed by the parameter sync
// (mpPackParamsForSend, gs_mp_paramsync.h); the handler reads it back with
// mpUnpackReceivedParams. False, nothing sent, as for mpSendNetEvent and
// when the list cannot travel whole.
bool mpSendNetEventParams(int32_t interfaceId, int32_t netId, dsSTRID event, const dsPARAM_LIST_VIEW& params);
