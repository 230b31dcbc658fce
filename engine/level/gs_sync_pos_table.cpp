/*
 * Finds a body's place by binary search and inserts it there, which keeps the vector sorted;
 * std::less orders even unrelated pointers consistently.
 */
#include "engine/level/gs_sync_pos_table.h"

#include <algorithm>
#include <functional>

bool gsSYNC_POS_TABLE::Add(const void* body)
{
    if (!body)
        return false;
    auto at = std::lower_bound(m_bodies.begin(), m_bodies.end(), body, std::less<const void*>());
    if (at != m_bodies.end() && *at == body)
        return false;
    m_bodies.insert(at, body);
    return true;
}

gsSYNC_POS_TABLE& gsGetSyncPosTable()
{
    static gsSYNC_POS_TABLE table;
    return table;
}
