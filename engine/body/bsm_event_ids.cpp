/*
 * Defines the getters of the body's own event ids by expanding the rows of BSM_EVENT_IDS, the same
 * rows the header expands into declarations, so the two sets cannot differ.
 */
#include "engine/body/bsm_event_ids.h"

namespace {

// group + "__" + event, or the event alone for an empty group.
dsSTRID BodyEventId(const char* group, const char* event)
{
    return group[0] != '\0' ? fsmJoinEventId(group, event) : dsSTRID(event);
}

}   // namespace

// The static inside the getter is built on the first call, and the reference returned stays valid
// until the program ends.
#define BSM_DEFINE_EVENT_ID(group, event, Name)                                                                        \
    const fsmKEPT_EVENT_ID& bsmGet##Name##EventId()                                                                    \
    {                                                                                                                  \
        static const fsmKEPT_EVENT_ID id(BodyEventId(group, event));                                                   \
        return id;                                                                                                     \
    }
// Shared rows must produce nothing here, as their getters belong to engine/fsm.
#define BSM_SKIP_EVENT_ID(group, event, getter)
BSM_EVENT_IDS(BSM_DEFINE_EVENT_ID, BSM_SKIP_EVENT_ID)
#undef BSM_DEFINE_EVENT_ID
#undef BSM_SKIP_EVENT_ID
