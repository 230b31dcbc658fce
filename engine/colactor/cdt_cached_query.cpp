/*
 * Hands a deferred item to the world and flags it, so the template header needs only a forward
 * declaration of cdtWORLD.
 */
#include "engine/colactor/cdt_cached_query.h"

#include "engine/col/cdt_world.h"

void cdtQueueQueryRefresh(cdtWORLD& world, cdtDEFERRED_ITEM& item)
{
    world.AddDeferred(&item, true);
    world.SetStateBits(cdtSTATE_QUERIES_QUEUED);
}
