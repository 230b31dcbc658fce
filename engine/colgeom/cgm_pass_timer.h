// Named pass timers: a stopwatch per pass that sums the milliseconds of
// many runs, and the registry the timers of one batch join, which is reset
// before the batch and reported after it.
//
// The registry does not own its timers; they live as long as it does. A
// timer whose name a registered timer already has still measures but is
// never reported. Not thread-safe: one thread's batch.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

struct cgmPASS_TIMER;
using cgmPASS_TIMER_REGISTRY = dsVECTOR<cgmPASS_TIMER*>;

struct cgmPASS_TIMER {
    // The name, start at the current tick, no runs; then registered.
    cgmPASS_TIMER(const char* name, cgmPASS_TIMER_REGISTRY& registry);

    void Start();
    // last = the milliseconds since Start; total += last; runs + 1.
    void Stop();

    dsSTRING name;
    int64_t start = 0;
    float last = 0.0f;    // milliseconds of the last run
    float total = 0.0f;   // milliseconds since the last reset
    int32_t runs = 0;
};

// Appends the timer unless a registered timer has an equal name.
void cgmRegisterPassTimer(cgmPASS_TIMER_REGISTRY& registry, const char* name, cgmPASS_TIMER* timer);
// Total and runs of every registered timer back to 0.
void cgmResetPassTimers(cgmPASS_TIMER_REGISTRY& registry);
// One line "%32s: %10.3f sec (%.2f min)" (name, total seconds, total
// minutes) per registered timer that ran, in registration order.
void cgmReportPassTimers(const cgmPASS_TIMER_REGISTRY& registry, dsVECTOR<dsSTRING>& lines);
// The registered timer of the name; null when none.
cgmPASS_TIMER* cgmFindPassTimer(const cgmPASS_TIMER_REGISTRY& registry, const char* name);

// Runs a timer (none for null) for its scope.
class cgmSCOPED_PASS_TIMER {
public:
    explicit cgmSCOPED_PASS_TIMER(cgmPASS_TIMER* timer) : m_timer(timer)
    {
        if (m_timer)
            m_timer->Start();
    }
    ~cgmSCOPED_PASS_TIMER()
    {
        if (m_timer)
            m_timer->Stop();
    }
    cgmSCOPED_PASS_TIMER(const cgmSCOPED_PASS_TIMER&) = delete;
    cgmSCOPED_PASS_TIMER& operator=(const cgmSCOPED_PASS_TIMER&) = delete;

private:
    cgmPASS_TIMER* m_timer;
};
