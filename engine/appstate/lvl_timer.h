// The level time as the subsystems below the level system read it: the
// seconds of play since the current level started, counted by the level
// timer actor "lvl_timer" (engine/levelsys/gs_level_timer.h).
//
// The level system sets the source when it makes its timer and clears it
// when the timer goes; until then the time reads 0. The input contexts time
// their commands by it.
//
// Main thread only.
#pragma once

class lvlTIMER {
public:
    // Answers the level timer's current seconds.
    using SOURCE = float (*)();

    // The current level time in seconds; 0 without a source.
    static float GetTime();
    // Replaces the source; null for none.
    static void SetSource(SOURCE source);
};
