/*
 * Turns an event kind into an index of the event manager and fires it with the user's position.
 * The handler list of sysEVENTS is a separate way: sysFireUserEvent does not call Broadcast, which
 * takes an event index and parameters from its own caller.
 */
#include "engine/user/sys_events.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"

namespace {

// Both tables are indexed by sysEVENT_KIND and must keep its order: sysEVENT_USER_SIGNED_IN is 3
// and picks "sysUserSignedIn" in each.
const dsEVENT_INDEX gEventIndexes[sysEVENT_COUNT] = {
    dsEVENT_INDEX("sysUserAdded"),         dsEVENT_INDEX("sysUserActivated"),
    dsEVENT_INDEX("sysUserDeactivated"),   dsEVENT_INDEX("sysUserSignedIn"),
    dsEVENT_INDEX("sysUserSignedOut"),     dsEVENT_INDEX("sysUserBecomeOnline"),
    dsEVENT_INDEX("sysUserBecomeOffline"), dsEVENT_INDEX("sysUserStorageDeviceLost"),
};
constexpr const char* kEventNames[sysEVENT_COUNT] = {
    "sysUserAdded",     "sysUserActivated",    "sysUserDeactivated",   "sysUserSignedIn",
    "sysUserSignedOut", "sysUserBecomeOnline", "sysUserBecomeOffline", "sysUserStorageDeviceLost",
};

sysEVENTS* gEvents = nullptr;

}   // namespace

const char* sysEventName(sysEVENT_KIND kind) { return kind >= 0 && kind < sysEVENT_COUNT ? kEventNames[kind] : ""; }

int32_t sysEventIndex(sysEVENT_KIND kind)
{
    if (kind < 0 || kind >= sysEVENT_COUNT || !dsEVENT_MGR::IsCreated())
        return -1;
    return gEventIndexes[kind].Get();
}

void sysFireUserEvent(sysEVENT_KIND kind, int userIndex)
{
    const int32_t event = sysEventIndex(kind);
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("index"), dsDATA(userIndex));
    dsEVENT_MGR::FireEvent(event, &params);
}

void sysEVENTS::AddHandler(sysEVENT_HANDLER* handler)
{
    // Dropping null here lets Broadcast call each entry untested.
    if (handler)
        m_handlers.Push(handler);
}

void sysEVENTS::RemoveHandler(sysEVENT_HANDLER* handler)
{
    for (int i = 0; i < m_handlers.Count(); ++i)
        if (m_handlers[i] == handler) {
            // Only the first match goes: a handler added twice stays registered once.
            m_handlers.Erase(i);
            return;
        }
}

void sysEVENTS::Broadcast(int32_t eventIndex, const dsPARAM_LIST_VIEW* params)
{
    // This walks the list itself, not a copy, so HandleEvent must not add or remove handlers.
    for (sysEVENT_HANDLER* handler : m_handlers)
        handler->HandleEvent(eventIndex, params);
}

sysEVENTS* sysGetEvents() { return gEvents; }

void sysSetEvents(sysEVENTS* events) { gEvents = events; }
