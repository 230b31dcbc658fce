/*
 * Each id made here sits in a function-local static, so a call during another file's static
 * initialisation still gets a finished id.
 */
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

// Forwarded, not interned again from a second literal, so the two getters cannot drift apart.
dsSTRID aiTimerSetEventId() { return fsmGetTimerSetEventId(); }

dsSTRID aiZeroGravityStartEventId()
{
    static const dsSTRID id("ai_body__zero_g_start");
    return id;
}

dsSTRID aiZeroGravityHoldEventId()
{
    static const dsSTRID id("ai_body__zero_g_hold");
    return id;
}

dsSTRID aiNormalGravityReturnEventId()
{
    static const dsSTRID id("ai_body__normal_g_return");
    return id;
}

dsSTRID aiGravityNormalEventId()
{
    // Must stay letter for letter what parts naming the event by text use, or the ids stop
    // matching.
    static const dsSTRID id("gravity__normal");
    return id;
}
