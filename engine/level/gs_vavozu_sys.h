// The cinematics system.
//
// One instance when cinematics exist, reached through gsGetVavozuSys (null
// otherwise). The shell resets its timer when the game is restored from a
// minimise, so that the time spent minimised is not played back.
//
// The least the shell and the frame need: the timer reference (ticks of
// osGetTicks), the accumulated time, and the count of running sequences
// (while one runs in "cinematic" mode the frame time is not clamped). The
// level subsystem builds the cinematics in place.
//
// Main thread only.
#pragma once

#include <cstdint>

class gsVAVOZU_SYS {
public:
    gsVAVOZU_SYS() = default;
    gsVAVOZU_SYS(const gsVAVOZU_SYS&) = delete;
    gsVAVOZU_SYS& operator=(const gsVAVOZU_SYS&) = delete;
    virtual ~gsVAVOZU_SYS() = default;

    // Restarts the timer at `ticks` with no accumulated time.
    void ResetTimer(uint64_t ticks)
    {
        timerReference = ticks;
        accumulatedTime = 0.0f;
    }

    uint64_t timerReference = 0;
    float accumulatedTime = 0.0f;
    int64_t runningSequences = 0;
};

gsVAVOZU_SYS* gsGetVavozuSys();
void gsSetVavozuSys(gsVAVOZU_SYS* system);
