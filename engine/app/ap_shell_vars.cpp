/*
 * Gives the event manager the shell's named variables and its disk-cache event. Names are
 * registered by text on each call and the indices stay local, so callers keep nothing between
 * calls.
 */
#include "engine/app/ap_shell_vars.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_string.h"

int32_t apRegisterDebugModeVar()
{
    if (!dsEVENT_MGR::IsCreated())
        return -1;
    return dsEVENT_MGR::RegisterVarByText("IsDebugMode", true);
}

bool apPublishShellVars()
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t debugMode = apRegisterDebugModeVar();
    const bool debugSet = debugMode >= 0 && dsEVENT_MGR::SetVar(debugMode, dsDATA(false));
    const int32_t renderMode = dsEVENT_MGR::RegisterVarByText("VavozuRenderMode", false);
    const bool renderSet = renderMode >= 0 && dsEVENT_MGR::SetVar(renderMode, dsDATA(false));
    const int32_t region = dsEVENT_MGR::RegisterVarByText("GameRegion", false);
    const bool regionSet = region >= 0 && dsEVENT_MGR::SetVar(region, dsDATA::FromString(dsSTRING("other")));
    // The three variables are handled independently before this point: a failure of the first does
    // not keep the other two from being published.
    return debugSet && renderSet && regionSet;
}

bool apFireHddCacheComplete()
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t event = dsEVENT_MGR::RegisterEventByText("HDD_CACHE_COMPLETE");
    return event >= 0 && dsEVENT_MGR::FireEvent(event);
}
