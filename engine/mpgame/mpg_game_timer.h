// Game timers: countdowns on the game clock that call a callback when they
// run out.
//
// A timer counts down only while it is running (Start) and not paused; the
// frame advances every running timer by the frame's game time
// (GAME_TIMER::UpdateAll, once a frame while the game clock runs). On expiry
// the timer stops (it leaves the list and clears its flags) and then calls
// its callback, which may start it again.
//
// Main thread only.
#pragma once

#include <cstdint>

class GAME_TIMER {
public:
    enum : uint32_t {
        RUNNING = 2,
        PAUSED = 4,
    };
    using CALLBACK = void (*)(void* context);

    GAME_TIMER() = default;
    GAME_TIMER(const GAME_TIMER&) = delete;
    GAME_TIMER& operator=(const GAME_TIMER&) = delete;
    // Leaves the list when running.
    ~GAME_TIMER();

    // The callback and its context; a null callback calls nothing.
    void SetCallback(CALLBACK callback, void* context)
    {
        m_callback = callback;
        m_context = context;
    }
    void SetInterval(float seconds) { m_interval = seconds; }
    float GetInterval() const { return m_interval; }
    float GetRemaining() const { return m_remaining; }

    // Remaining := interval; joins the list when not running; running set,
    // paused cleared.
    void Start();
    // Running: clears running and paused and leaves the list; otherwise
    // clears paused.
    void Stop();
    // A paused timer keeps its place and its remaining time.
    void SetPaused(bool paused);

    bool IsRunning() const { return (m_flags & RUNNING) != 0; }
    bool IsPaused() const { return (m_flags & PAUSED) != 0; }

    // Counts every running timer that is not paused down by `seconds`;
    // the ones that reach 0 stop and call their callbacks, in the order
    // they started.
    static void UpdateAll(float seconds);
    // The number of running timers (tests).
    static int GetRunningCount();

private:
    CALLBACK m_callback = nullptr;
    void* m_context = nullptr;
    float m_remaining = 0.0f;
    float m_interval = 0.0f;
    uint32_t m_flags = 0;
};
