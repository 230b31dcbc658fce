// mpSYNC_HOLDER: what a synchronised object embeds so that code which only
// has the object can reach its multiplayer interface (the named-event
// dispatch of mp_net_event.h walks that interface's ids).
#pragma once

#include "engine/ds/ds_callback.h"

class mpSYNC_INTERFACE;

class mpSYNC_HOLDER : public dsCALLBACK {
public:
    // The interface of the object that embeds the holder.
    virtual mpSYNC_INTERFACE* GetSyncInterface() = 0;
    // The interface, as the callback's operation.
    void* Call() final { return GetSyncInterface(); }
};
