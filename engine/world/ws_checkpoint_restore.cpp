/*
 * Delivers held-back level-start events in a single pass over the actors, skipping those
 * suspended.
 */
#include "engine/world/ws_checkpoint_restore.h"

#include "engine/actor/ia_actor.h"

void wsCHECKPOINT_RESTORE::RaisePendingInitLevels()
{
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        if (it.Get()->GetSuspendMask() == 0)
            it.Get()->RaisePendingInitLevel();
}
