// The system user layer's events: the eight sys events that announce what
// happens to the platform's users, and the broadcaster sysEVENTS.
//
// Each sys event is an event of the event manager (ds_event.h) with one int
// parameter "index", the user's position in the system user manager
// (sys_user_mng.h). This platform fires "sysUserAdded", "sysUserActivated"
// and "sysUserDeactivated" alone; the others exist for the script user
// manager's relays (gs_user_mng.h) and for tests.
//
// sysEVENTS hands an event to every handler registered with it, in order
// of registration; it is made and deleted with the layer (sysInitEvents,
// sys_user_startup.h), and nothing on this platform registers with it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class dsPARAM_LIST_VIEW;

enum sysEVENT_KIND : int {
    sysEVENT_USER_ADDED,
    sysEVENT_USER_ACTIVATED,
    sysEVENT_USER_DEACTIVATED,
    sysEVENT_USER_SIGNED_IN,
    sysEVENT_USER_SIGNED_OUT,
    sysEVENT_USER_BECOME_ONLINE,
    sysEVENT_USER_BECOME_OFFLINE,
    sysEVENT_USER_STORAGE_DEVICE_LOST,
    sysEVENT_COUNT
};

// "sysUserAdded" ... "sysUserStorageDeviceLost".
const char* sysEventName(sysEVENT_KIND kind);
// The event's index in the current event manager, registered on first use;
// -1 without the manager.
int32_t sysEventIndex(sysEVENT_KIND kind);
// Fires the event with "index" = userIndex; nothing without the manager.
void sysFireUserEvent(sysEVENT_KIND kind, int userIndex);

// A receiver of the layer's events.
class sysEVENT_HANDLER {
public:
    virtual ~sysEVENT_HANDLER() = default;
    virtual void HandleEvent(int32_t eventIndex, const dsPARAM_LIST_VIEW* params) = 0;
};

class sysEVENTS {
public:
    sysEVENTS() = default;
    sysEVENTS(const sysEVENTS&) = delete;
    sysEVENTS& operator=(const sysEVENTS&) = delete;
    virtual ~sysEVENTS() = default;

    // Appends the handler (borrowed; null is ignored).
    void AddHandler(sysEVENT_HANDLER* handler);
    void RemoveHandler(sysEVENT_HANDLER* handler);
    // Calls HandleEvent of every handler, in order.
    virtual void Broadcast(int32_t eventIndex, const dsPARAM_LIST_VIEW* params);

private:
    dsVECTOR<sysEVENT_HANDLER*> m_handlers;
};

// The layer's broadcaster; null before start-up and after shut-down.
sysEVENTS* sysGetEvents();
void sysSetEvents(sysEVENTS* events);
