/*
 * Asks the store for the persona state on each call.
 */
#include "engine/user/sys_user_pc.h"

#include "platform/plt_store.h"

bool sysUSER_PC::IsOnline() const { return pltStoreGetPersonaState() != pltPERSONA_OFFLINE; }
