#include "engine/os/os_clock.h"

#include <atomic>
#include <ctime>

namespace {

constexpr int64_t osNANOSECONDS_PER_SECOND = 1000000000;
constexpr int osTICK_FREQUENCY_CALLS_PER_QUERY = 1000;

// Calls since the last query; starts full so that the first call queries.
// Read every frame by several threads: a race between two callers only
// repeats a query, which returns the same value.
std::atomic<int> gTickFrequencyCalls{osTICK_FREQUENCY_CALLS_PER_QUERY};
std::atomic<int64_t> gTickFrequency{0};
std::atomic<int> gTickFrequencyQueries{0};

// Ticks are nanoseconds of the monotonic clock, whatever its resolution.
int64_t QueryTickFrequency()
{
    gTickFrequencyQueries.fetch_add(1, std::memory_order_relaxed);
    return osNANOSECONDS_PER_SECOND;
}

}   // namespace

uint64_t osGetTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * osNANOSECONDS_PER_SECOND + static_cast<uint64_t>(now.tv_nsec);
}

// Each call takes the call count v and stores v + 1; from v = 1000 on it
// queries the frequency into the cache and starts the count again at 0, so
// after each query the next 1000 calls are served from the cache.
int64_t osGetTickFrequency()
{
    int calls = gTickFrequencyCalls.fetch_add(1, std::memory_order_acquire);
    if (calls >= osTICK_FREQUENCY_CALLS_PER_QUERY) {
        int64_t frequency = QueryTickFrequency();
        gTickFrequency.store(frequency, std::memory_order_relaxed);
        // Release: a caller that sees the reset count also sees the cache.
        gTickFrequencyCalls.store(0, std::memory_order_release);
        return frequency;
    }
    return gTickFrequency.load(std::memory_order_relaxed);
}

int osGetTickFrequencyQueryCount() { return gTickFrequencyQueries.load(std::memory_order_relaxed); }

void osGetLocalTime(int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    if (year)
        *year = local.tm_year + 1900;
    if (month)
        *month = local.tm_mon + 1;
    if (day)
        *day = local.tm_mday;
    if (hour)
        *hour = local.tm_hour;
    if (minute)
        *minute = local.tm_min;
    if (second)
        *second = local.tm_sec;
}

double osGetDoubleClickTime() { return 0.5; }
