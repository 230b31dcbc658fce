/*
 * A timer reads the clock at start and at stop, adds the difference in milliseconds to its own
 * total, and puts itself into the registry when constructed. Reset and report then walk the
 * registry, so they reach a timer only through the pointer stored there.
 */
#include "engine/colgeom/cgm_pass_timer.h"

#include "engine/os/os_clock.h"

cgmPASS_TIMER::cgmPASS_TIMER(const char* name, cgmPASS_TIMER_REGISTRY& registry)
    : name(name ? name : ""), start(int64_t(osGetTicks()))
{
    // The registry stores this address, so a registered timer must not be copied elsewhere or
    // destroyed while the registry is still walked.
    cgmRegisterPassTimer(registry, name, this);
}

void cgmPASS_TIMER::Start() { start = int64_t(osGetTicks()); }

void cgmPASS_TIMER::Stop()
{
    const double ticks = double(int64_t(osGetTicks()) - start);
    last = float(ticks * 1000.0 / double(osGetTickFrequency()));
    total += last;
    ++runs;
}

cgmPASS_TIMER* cgmFindPassTimer(const cgmPASS_TIMER_REGISTRY& registry, const char* name)
{
    // A null name is looked up as the empty one, matching what the constructor stores for null.
    for (cgmPASS_TIMER* timer : registry)
        if (timer->name == (name ? name : ""))
            return timer;
    return nullptr;
}

void cgmRegisterPassTimer(cgmPASS_TIMER_REGISTRY& registry, const char* name, cgmPASS_TIMER* timer)
{
    if (timer && !cgmFindPassTimer(registry, name))
        registry.Push(timer);
}

void cgmResetPassTimers(cgmPASS_TIMER_REGISTRY& registry)
{
    for (cgmPASS_TIMER* timer : registry) {
        timer->total = 0.0f;
        timer->runs = 0;
    }
}

void cgmReportPassTimers(const cgmPASS_TIMER_REGISTRY& registry, dsVECTOR<dsSTRING>& lines)
{
    for (const cgmPASS_TIMER* timer : registry) {
        if (timer->runs == 0)
            continue;
        dsSTRING line;
        // The total is in milliseconds, and the second factor is 1/60000: 90000 prints as 90.000
        // sec and 1.50 min.
        line.Format("%32s: %10.3f sec (%.2f min)", timer->name.CStr(), double(timer->total) * 0.001,
                    double(timer->total) * 0.000016666667);
        lines.Push(line);
    }
}
