// The frame system: one frame of the game per main-loop turn that runs one.
//
// gsFRAME keeps the frame counter and the two mode words. The current mode
// word is what the frame and other subsystems read; the pending mode word is
// the one other code writes, and it becomes current at the end of a frame
// (ApplyPendingMode). The mode bits carry the names scripts use.
//
// The least the main loop needs: Run dispatches the main thread's pending
// events, applies the pending mode and counts the frame. The frame issue
// completes it in place (frame timer, job graphs, per-actor updates, render
// decision, the frame system's actor, Init).
//
// Main thread; the words are atomic so other threads may read them.
#pragma once

#include <cstdint>

// Mode bits.
enum : uint32_t {
    gsMODE_PAUSE = 0x2,        // "pause": game time does not advance
    gsMODE_FREEZE = 0x4,       // "freeze": the minimal frame only
    gsMODE_MENU = 0x8,         // "menu"
    gsMODE_CINEMATIC = 0x10,   // "cinematic"
    gsMODE_FMV = 0x20,         // "fmv": no scene rendering
    gsMODE_DEATH = 0x80        // "death"
};

class gsFRAME {
public:
    // One frame on the main thread.
    static void Run();

    // The frames run so far.
    static int32_t GetFrameCounter();
    // Sets the frame counter (the level loader sets it back to 0).
    static void SetFrameCounter(int32_t value);

    // bits AND the current mode word.
    static uint32_t TestMode(uint32_t bits);
    static uint32_t GetMode();
    static uint32_t GetPendingMode();
    // OR bits into, or clear them from, the pending mode word.
    static void SetPendingMode(uint32_t bits);
    static void ClearPendingMode(uint32_t bits);
    // Makes the pending mode word current.
    static void ApplyPendingMode();
};
