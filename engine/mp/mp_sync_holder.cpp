/*
 * Resolves a holder to its interface's id, guarding both pointers against null.
 */
#include "engine/mp/mp_sync_holder.h"

#include "engine/mp/mp_dispatcher.h"

int32_t mpGetSyncInterfaceId(mpSYNC_HOLDER* holder)
{
    const mpSYNC_INTERFACE* iface = holder ? holder->GetSyncInterface() : nullptr;
    return iface ? iface->GetId() : -1;
}
