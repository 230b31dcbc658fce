/*
 * Answers true on each call, touching no state.
 */
#include "mp/mp_sync_startup.h"

bool propRegisterSyncable() { return true; }
