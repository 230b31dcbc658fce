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
// A key {event name, interface id} may hold several handlers, in the order
// they were registered (a handler object once). mpDispatchNamedEvent hands
// an event about one object on this machine to the handlers of every id its
// interface answers (mpSYNC_INTERFACE::ResolveId walked from -1), with the
// state bit APP_APPLYING_HOST_STATE and the script call-context byte set to
// 1 and the event manager's delivery held on the thread; all three are back
// as they were afterwards.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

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

// The interface the events travel on, built on first use.
mpSYNC_INTERFACE& mpNetEventInterface();

// Adds the handler for the event under the interface id after those there;
// a handler registered there already stays where it is. False for an empty
// event or handler or a negative id.
bool mpRegisterNetEventHandler(dsSTRID event, int32_t interfaceId, mpNET_EVENT_HANDLER* handler);
// The first handler of (event, interface id); null when none.
mpNET_EVENT_HANDLER* mpFindNetEventHandler(dsSTRID event, int32_t interfaceId);
// Calls HandleNamed of every handler of {name, id}, in registration order,
// for each id of the holder's interface (see the top); nothing for a null
// holder or a holder without interface.
void mpDispatchNamedEvent(mpSYNC_HOLDER* holder, int32_t a, dsSTRID name, void* parameters);
// Forgets every handler (shut-down and tests).
void mpClearNetEventHandlers();

// Sends the event to every joined client and to this machine. False, sending
// nothing, for an empty or over-long name, a record longer than the payload
// allows, or while the event interface is not registered with the current
// machine's dispatcher.
bool mpSendNetEvent(int32_t interfaceId, int32_t netId, dsSTRID event, const void* record, uint32_t size);
