/*
 * Tells listeners which hint is on offer. useShowHint compares the wanted hint with the current
 * one, fires an event for each change through useNotifyHint and updates the caller's record.
 */
#include "engine/fsm/use_hint.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"

bool useNotifyHint(const useHINT& hint, bool available, int32_t playerId)
{
    static const dsSTRID kNameEvent(useHINT_EVENT_NAME);
    int32_t eventIndex = dsEVENT_MGR::RegisterEvent(kNameEvent);
    if (eventIndex < 0)
        return false;

    static const dsSTRID kNameAvailable("available");
    static const dsSTRID kNameActionString("actionString");
    static const dsSTRID kNamePriority("priority");
    static const dsSTRID kNameParam1("param1");
    static const dsSTRID kNameParam2("param2");
    static const dsSTRID kNamePlayerId("player_id");

    // The capacity matches the six Append calls below; another parameter needs a larger list.
    dsFIXED_PARAM_LIST<6> params;
    params.Append(kNameAvailable)->AssignBool(available);
    params.Append(kNameActionString)->AssignStrId(hint.name);
    // The event carries 0 here, not hint.priority.
    params.Append(kNamePriority)->AssignInt(0);
    params.Append(kNameParam1)->AssignStrId(hint.param1);
    params.Append(kNameParam2)->AssignStrId(hint.param2);
    params.Append(kNamePlayerId)->AssignInt(playerId);
    return dsEVENT_MGR::FireEvent(eventIndex, &params);
}

void useShowHint(useHINT& current, const useHINT& next, int32_t playerId)
{
    if (next.IsShown() || !current.IsShown()) {
        if (next.SameAs(current))
            return;
        // Replacing A by B fires A as unavailable, then B as available.
        useNotifyHint(current, false, playerId);
        useNotifyHint(next, true, playerId);
        current = next;
        return;
    }
    // Reached only when a hint is showing and the next one is not shown.
    useNotifyHint(current, false, playerId);
    current = useHINT();
}
