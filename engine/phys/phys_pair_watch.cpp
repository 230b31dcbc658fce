/*
 * Keeps the list of watched limits and moves the rules' generation. Both happen under one lock, so
 * a rule change and the return of a limit cannot interleave.
 */
#include "engine/phys/phys_pair_watch.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The watched limits, under one lock with the generation's moves. Made
// once and never freed: a table may end after static destruction began.
struct WATCH {
    std::mutex lock;
    std::vector<std::atomic<uint64_t>*> limits;
};

WATCH& Watch()
{
    static WATCH* watch = new WATCH;
    return *watch;
}

}   // namespace

void physPairRulesChanged()
{
    WATCH& watch = Watch();
    const std::lock_guard<std::mutex> hold(watch.lock);
    // On wrap-around, 0xFFFFFFFF + 1 gives 0, which marks entries never filled, so the counter
    // steps on to 1.
    if (gPairRulesGeneration.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        gPairRulesGeneration.fetch_add(1, std::memory_order_relaxed);
    for (std::atomic<uint64_t>* limit : watch.limits)
        limit->store(0, std::memory_order_relaxed);
}

void physWatchPairLimit(std::atomic<uint64_t>* limit)
{
    WATCH& watch = Watch();
    const std::lock_guard<std::mutex> hold(watch.lock);
    watch.limits.push_back(limit);
}

void physUnwatchPairLimit(std::atomic<uint64_t>* limit)
{
    WATCH& watch = Watch();
    const std::lock_guard<std::mutex> hold(watch.lock);
    watch.limits.erase(std::remove(watch.limits.begin(), watch.limits.end(), limit), watch.limits.end());
}

void physGiveBackPairLimit(std::atomic<uint64_t>* limit, uint64_t value, uint32_t generation)
{
    WATCH& watch = Watch();
    const std::lock_guard<std::mutex> hold(watch.lock);
    // Compared under the lock: a change either came before and is seen here, leaving the limit at
    // 0, or comes after and zeroes it again.
    if (physPairRulesGeneration() == generation)
        limit->store(value, std::memory_order_relaxed);
}
