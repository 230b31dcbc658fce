/*
 * Measures the time since a stored start by subtraction and restarts when asked, both stopwatches
 * keeping the last interval they computed.
 */
#include "engine/os/ds_stopwatch.h"

#include "engine/os/os_clock.h"

uint32_t dsGetTimeMs() { return uint32_t(osGetTicks() / 1000000u); }

int32_t dsSTOPWATCH::GetElapsedAt(uint32_t now)
{
    // Start 0xFFFFFFF0 and now 0x10 give 32 across the wrap.
    interval = int32_t(now - start);
    return interval;
}

bool dsSTOPWATCH::HasElapsedAt(uint32_t now, int32_t limit, bool restart)
{
    interval = int32_t(now - start);
    if (interval <= limit) {
        return false;
    }
    if (restart) {
        // Time beyond the limit is dropped, not carried into the next interval.
        start = now;
    }
    return true;
}

dsSTOPWATCH_HR::dsSTOPWATCH_HR(bool startNow) : start(startNow ? osGetTicks() : 0) {}

void dsSTOPWATCH_HR::Restart() { start = osGetTicks(); }

bool dsSTOPWATCH_HR::HasElapsed(float limitMs, bool restart)
{
    return HasElapsedAt(osGetTicks(), osGetTickFrequency(), limitMs, restart);
}

bool dsSTOPWATCH_HR::HasElapsedAt(uint64_t nowTicks, int64_t ticksPerSecond, float limitMs, bool restart)
{
    if (ticksPerSecond <= 0) {
        return false;
    }
    interval = float(double(int64_t(nowTicks - start)) * 1000.0 / double(ticksPerSecond));
    // Negated so that a NaN limit also answers false.
    if (!(interval > limitMs)) {
        return false;
    }
    if (restart) {
        start = nowTicks;
    }
    return true;
}
