/*
 * Accumulates elapsed clock ticks and run counts under names, in a table of at most MAX_TIMERS
 * entries searched linearly. Start creates an entry on first use, Stop adds the interval since the
 * last Start, and Seconds and Summary convert the ticks to seconds. An interval still running is
 * not part of any total.
 */
#include "engine/colgeom/dbg_timer_group.h"

#include <cstring>

#include "engine/os/os_clock.h"

int32_t dbgTIMER_GROUP::FindTimer(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < m_timerCount; ++i)
        if (std::strcmp(m_timers[i].name, name) == 0)
            return i;
    return -1;
}

void dbgTIMER_GROUP::Start(const char* name)
{
    int32_t i = FindTimer(name);
    if (i < 0) {
        if (!name || m_timerCount >= MAX_TIMERS)
            return;
        i = m_timerCount++;
        m_timers[i] = {name, 0, 0, 0, false};
    }
    // Starting a running timer again drops the time since its previous Start.
    m_timers[i].started = osGetTicks();
    m_timers[i].running = true;
}

void dbgTIMER_GROUP::Stop(const char* name)
{
    const int32_t i = FindTimer(name);
    if (i < 0 || !m_timers[i].running)
        return;
    m_timers[i].total += osGetTicks() - m_timers[i].started;
    m_timers[i].running = false;
    ++m_timers[i].runs;
}

double dbgTIMER_GROUP::Seconds(const char* name) const
{
    const int32_t i = FindTimer(name);
    if (i < 0)
        return 0.0;
    return double(m_timers[i].total) / double(osGetTickFrequency());
}

int32_t dbgTIMER_GROUP::Runs(const char* name) const
{
    const int32_t i = FindTimer(name);
    return i < 0 ? 0 : m_timers[i].runs;
}

void dbgTIMER_GROUP::Register(const char* name)
{
    if (!name || FindTimer(name) >= 0 || m_timerCount >= MAX_TIMERS)
        return;
    m_timers[m_timerCount++] = {name, 0, 0, 0, false};
}

void dbgTIMER_GROUP::Reset()
{
    // Also clears running, so a Stop that follows without a new Start adds nothing.
    for (int32_t i = 0; i < m_timerCount; ++i)
        m_timers[i] = {m_timers[i].name, 0, 0, 0, false};
}

void dbgTIMER_GROUP::Summary(dsVECTOR<dsSTRING>& lines) const
{
    const double frequency = double(osGetTickFrequency());
    for (int32_t i = 0; i < m_timerCount; ++i) {
        if (m_timers[i].runs == 0)
            continue;
        const double seconds = double(m_timers[i].total) / frequency;
        dsSTRING line;
        // A total of 90 seconds prints as 90.000 sec (1.50 min).
        line.Format("%32s: %10.3f sec (%.2f min)", m_timers[i].name, seconds, seconds / 60.0);
        lines.Push(line);
    }
}
