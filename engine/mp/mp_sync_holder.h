// mpSYNC_HOLDER: what a synchronised object embeds so that code which only
// has the object can reach its multiplayer interface (the named-event
// dispatch of mp_net_event.h walks that interface's ids).
#pragma once

#include <cstdint>

#include "engine/ds/ds_callback.h"

class mpSYNC_INTERFACE;

class mpSYNC_HOLDER : public dsCALLBACK {
public:
    // The interface of the object that embeds the holder.
    virtual mpSYNC_INTERFACE* GetSyncInterface() = 0;
    // The interface, as the callback's operation.
    void* Call() final { return GetSyncInterface(); }
};

// The id of the holder's sync interface, -1 without a holder or an
// interface (or before the interfaces are numbered). Callers build the
// target {interface id, object} of their messages with it.
int32_t mpGetSyncInterfaceId(mpSYNC_HOLDER* holder);
