// dbgTIMER_GROUP: a small set of named stopwatches for profiling passes.
//
// Each timer is found (and made on first use) by its name text and sums
// the ticks of osGetTicks between its Start and Stop calls. A group holds
// at most dbgTIMER_GROUP::MAX_TIMERS timers; further names are ignored.
// Names are borrowed: callers pass string constants. Not thread-safe.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class dbgTIMER_GROUP {
public:
    static constexpr int32_t MAX_TIMERS = 32;

    // Starts the named timer (a running one restarts its current span).
    void Start(const char* name);
    // Adds the ticks since the named timer's Start; nothing when not running.
    void Stop(const char* name);
    // The summed seconds of the named timer; 0 for an unknown name.
    double Seconds(const char* name) const;
    // How many spans the named timer has summed; 0 for an unknown name.
    int32_t Runs(const char* name) const;
    int32_t Count() const { return m_timerCount; }
    // Forgets every timer.
    void Clear() { m_timerCount = 0; }
    // Adds the named timer without starting it (nothing when it exists), so
    // that the summary lists timers in registration order.
    void Register(const char* name);
    // Every timer back to no runs and no time; the names stay.
    void Reset();
    // One line "%32s: %10.3f sec (%.2f min)" (name, summed seconds, summed
    // minutes) per timer that ran, in registration order.
    void Summary(dsVECTOR<dsSTRING>& lines) const;

private:
    struct TIMER {
        const char* name;
        uint64_t total;
        uint64_t started;
        int32_t runs;
        bool running;
    };
    int32_t FindTimer(const char* name) const;

    TIMER m_timers[MAX_TIMERS] = {};
    int32_t m_timerCount = 0;
};

// Runs the named timer of a group (none for a null group) for its scope.
class dbgSCOPED_TIMER {
public:
    dbgSCOPED_TIMER(dbgTIMER_GROUP* group, const char* name) : m_timerGroup(group), m_timerName(name)
    {
        if (m_timerGroup)
            m_timerGroup->Start(m_timerName);
    }
    ~dbgSCOPED_TIMER()
    {
        if (m_timerGroup)
            m_timerGroup->Stop(m_timerName);
    }
    dbgSCOPED_TIMER(const dbgSCOPED_TIMER&) = delete;
    dbgSCOPED_TIMER& operator=(const dbgSCOPED_TIMER&) = delete;

private:
    dbgTIMER_GROUP* m_timerGroup;
    const char* m_timerName;
};
