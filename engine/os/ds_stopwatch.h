// Stopwatches that answer whether a given time has passed.
//
// dsSTOPWATCH counts whole milliseconds of a 32-bit millisecond clock (it
// wraps after 49.7 days; differences stay right across the wrap).
// dsSTOPWATCH_HR counts high-resolution ticks and answers in fractional
// milliseconds. Each keeps the last interval it measured. The "At" forms
// take the current time from the caller, for callers that already read the
// clock and for tests.
#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t dsGetTimeMs();

class dsSTOPWATCH {
public:
    explicit dsSTOPWATCH(bool startNow = true) : start(startNow ? dsGetTimeMs() : 0) {}

    void Restart() { start = dsGetTimeMs(); }
    void RestartAt(uint32_t now) { start = now; }
    // Milliseconds since the start; also stored as the last interval.
    int32_t GetElapsed() { return GetElapsedAt(dsGetTimeMs()); }
    int32_t GetElapsedAt(uint32_t now);
    // True when more than limit milliseconds have passed; then, with
    // restart, the start becomes now.
    bool HasElapsed(int32_t limit, bool restart) { return HasElapsedAt(dsGetTimeMs(), limit, restart); }
    bool HasElapsedAt(uint32_t now, int32_t limit, bool restart);

    uint32_t GetStart() const { return start; }
    int32_t GetLastInterval() const { return interval; }

private:
    uint32_t start;
    int32_t interval = 1;
};

class dsSTOPWATCH_HR {
public:
    explicit dsSTOPWATCH_HR(bool startNow = true);

    void Restart();
    void RestartAt(uint64_t nowTicks) { start = nowTicks; }
    // True when more than limit milliseconds have passed; then, with
    // restart, the start becomes now.
    bool HasElapsed(float limitMs, bool restart);
    bool HasElapsedAt(uint64_t nowTicks, int64_t ticksPerSecond, float limitMs, bool restart);

    uint64_t GetStart() const { return start; }
    float GetLastInterval() const { return interval; }

private:
    uint64_t start;
    float interval = 0.0f;
};
