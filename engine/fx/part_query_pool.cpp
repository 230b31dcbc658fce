/*
 * Recycles occlusion queries, asking the driver for a new one only when the search has found no
 * pooled query. A taken query is the taker's until it is handed to partReturnQueryObject, and it
 * must be handed back only once, since a second push would give it to two takers. No list's lock
 * is held while the driver is called.
 */
#include "engine/fx/part_query_pool.h"

#include <mutex>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/video/vid_driver.h"

namespace {

struct POOL {
    std::mutex lock;
    std::vector<vidOCCLUSION_QUERY*> items;
};

POOL gPools[partQUERY_POOLS];

int32_t CallingPool()
{
    const int index = osGetThreadIndex();
    return index >= 0 && index < partQUERY_POOLS ? index : 0;
}

}   // namespace

vidOCCLUSION_QUERY* partTakeQueryObject()
{
    for (POOL& pool : gPools) {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!pool.items.empty()) {
            vidOCCLUSION_QUERY* query = pool.items.back();
            pool.items.pop_back();
            return query;
        }
    }
    vidDRIVER* driver = vidGetDriver();
    if (!driver)
        return nullptr;
    vidDEVICE_LOCK hold(*driver, __FILE__, __LINE__);
    return driver->CreateOcclusionQuery();
}

void partReturnQueryObject(vidOCCLUSION_QUERY* query)
{
    if (!query)
        return;
    POOL& pool = gPools[CallingPool()];
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.items.push_back(query);
}

void partReleaseQueryObjects()
{
    vidDRIVER* driver = vidGetDriver();
    for (POOL& pool : gPools) {
        // Swapped out under the lock and destroyed after it, so threads that use the list wait
        // only for the swap.
        std::vector<vidOCCLUSION_QUERY*> items;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            items.swap(pool.items);
        }
        if (!driver)
            continue;
        for (vidOCCLUSION_QUERY* query : items)
            driver->DestroyOcclusionQuery(query);
    }
}

int32_t partCountPooledQueries(int32_t thread)
{
    if (thread < 0 || thread >= partQUERY_POOLS)
        return 0;
    std::lock_guard<std::mutex> hold(gPools[thread].lock);
    return int32_t(gPools[thread].items.size());
}
