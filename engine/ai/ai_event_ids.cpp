#include "engine/ai/ai_event_ids.h"

#include "engine/fsm/fsm_timer.h"

dsSTRID aiRagdollStartThrowEventId()
{
    static const dsSTRID id("ragdoll__start_throw");
    return id;
}

dsSTRID aiHideoutEnterEventId()
{
    static const dsSTRID id("hideout__enter");
    return id;
}

dsSTRID aiHideoutLeaveEventId()
{
    static const dsSTRID id("hideout__leave");
    return id;
}

dsSTRID aiHideoutChangeEventId()
{
    static const dsSTRID id("hideout__change");
    return id;
}

dsSTRID aiTimerSetEventId() { return fsmGetTimerSetEventId(); }
