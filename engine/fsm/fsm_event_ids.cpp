#include "engine/fsm/fsm_event_ids.h"

#include "engine/ds/ds_string.h"

dsSTRID fsmJoinEventId(const char* group, const char* name)
{
    dsSTRING text(group ? group : "");
    text += "__";
    text += name ? name : "";
    return dsSTRID(text);
}

const dsSTRID& fsmGetResetEventId()
{
    static const dsSTRID id = fsmJoinEventId("fsm", "reset");
    return id;
}

const dsSTRID& fsmGetResetMultiEventId()
{
    static const dsSTRID id = fsmJoinEventId("fsm", "reset_multi");
    return id;
}

const dsSTRID& fsmGetAttachSubFsmEventId()
{
    static const dsSTRID id = fsmJoinEventId("fsm", "attach_sub_fsm");
    return id;
}

const dsSTRID& smtGetCmdDetachEventId()
{
    static const dsSTRID id = fsmJoinEventId("smt", "cmd_detach");
    return id;
}

const dsSTRID& smtGetCmdDetachTermEventId()
{
    static const dsSTRID id = fsmJoinEventId("smt", "cmd_detach_term");
    return id;
}

const dsSTRID& smtGetCmdUpdatePlaceHldEventId()
{
    static const dsSTRID id = fsmJoinEventId("smt", "cmd_update_place_hld");
    return id;
}

const dsSTRID& fsmGetAnimSetFractionEventId()
{
    static const dsSTRID id = fsmJoinEventId("anim_manual", "set_fraction");
    return id;
}
