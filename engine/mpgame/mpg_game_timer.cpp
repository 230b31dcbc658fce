/*
 * Counts timers down and calls their callbacks on expiry. Start and Stop keep the RUNNING flag and
 * membership of one shared list in step, and UpdateAll relies on that list to tell which timers
 * still exist.
 */
#include "engine/mpgame/mpg_game_timer.h"

#include <algorithm>
#include <vector>

namespace {

// The running timers, in the order they started.
std::vector<GAME_TIMER*>& Running()
{
    static std::vector<GAME_TIMER*> timers;
    return timers;
}

}   // namespace

GAME_TIMER::~GAME_TIMER() { Stop(); }

void GAME_TIMER::Start()
{
    m_remaining = m_interval;
    // A running timer keeps its place; a second entry would count it down twice per update.
    if (!IsRunning()) {
        Running().push_back(this);
        m_flags |= RUNNING;
    }
    m_flags &= ~uint32_t(PAUSED);
}

void GAME_TIMER::Stop()
{
    if (IsRunning()) {
        std::vector<GAME_TIMER*>& timers = Running();
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
        m_flags &= ~uint32_t(RUNNING);
    }
    m_flags &= ~uint32_t(PAUSED);
}

void GAME_TIMER::SetPaused(bool paused)
{
    if (paused)
        m_flags |= PAUSED;
    else
        m_flags &= ~uint32_t(PAUSED);
}

void GAME_TIMER::UpdateAll(float seconds)
{
    // A callback may start, stop or destroy timers: the expired ones are
    // taken first, and each is checked again before its call.
    std::vector<GAME_TIMER*> expired;
    for (GAME_TIMER* timer : Running()) {
        if (timer->IsPaused())
            continue;
        timer->m_remaining -= seconds;
        if (timer->m_remaining <= 0.0f)
            expired.push_back(timer);
    }
    for (GAME_TIMER* timer : expired) {
        const std::vector<GAME_TIMER*>& timers = Running();
        // The list is searched first because a destroyed timer has left it and must not be read. A
        // positive remainder means an earlier callback restarted the timer.
        if (std::find(timers.begin(), timers.end(), timer) == timers.end() || timer->m_remaining > 0.0f)
            continue;
        timer->m_remaining = 0.0f;
        // Stopping before the call lets the callback start the timer again. It may also destroy
        // it, so nothing touches the timer afterwards.
        timer->Stop();
        if (timer->m_callback)
            timer->m_callback(timer->m_context);
    }
}

int GAME_TIMER::GetRunningCount() { return int(Running().size()); }
