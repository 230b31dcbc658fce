/*
 * Makes the command ids on demand: each getter holds its id in a function-local static, so the
 * joining and interning wait until the first call and don't depend on the order in which the
 * globals of different files are initialised.
 */
#include "engine/fsm/fsm_event_ids.h"

#include "engine/ds/ds_string.h"

dsSTRID fsmJoinEventId(const char* group, const char* name)
{
    // The separator is added even when a part is null or empty: a null group with "reset" gives
    // "__reset".
    dsSTRING text(group ? group : "");
    text += "__";
    text += name ? name : "";
    return dsSTRID(text);
}

const fsmKEPT_EVENT_ID& fsmGetResetEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "reset"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetResetMultiEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "reset_multi"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetAttachSubFsmEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("fsm", "attach_sub_fsm"));
    return id;
}

const fsmKEPT_EVENT_ID& smtGetCmdDetachEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("smt", "cmd_detach"));
    return id;
}

const fsmKEPT_EVENT_ID& smtGetCmdDetachTermEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("smt", "cmd_detach_term"));
    return id;
}

const fsmKEPT_EVENT_ID& smtGetCmdUpdatePlaceHldEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("smt", "cmd_update_place_hld"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetAnimSetFractionEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("anim_manual", "set_fraction"));
    return id;
}
