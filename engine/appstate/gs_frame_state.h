// The frame's state: what every subsystem reads of the frame.
//
// gsFRAME_STATE owns the frame time (scaled seconds of this frame), the time
// scale, the game time (sum of the frame times of frames in neither "pause"
// nor "freeze"), the frame counter, the current and pending mode words, the
// job layout, the per-frame and pre-process callback lists and the clocks
// the timer reads. The pending mode word is the one other code writes; the
// frame (gs_frame.h, engine_app) makes it current at the end of a frame.
//
// It is a library of the shell's services (engine_appstate) so that
// lower subsystems read it without linking the shell; gsFRAME derives from
// it, so gsFRAME::GetFrameTime and the others name these same functions.
//
// The state is written by the main thread; the words are atomic so that
// job threads may read them while the graph runs.
#pragma once

#include <atomic>
#include <cstdint>

// Mode bits (the names scripts use).
enum : uint32_t {
    gsMODE_PAUSE = 0x2,        // "pause": game time does not advance
    gsMODE_FREEZE = 0x4,       // "freeze": the minimal frame only
    gsMODE_MENU = 0x8,         // "menu"
    gsMODE_CINEMATIC = 0x10,   // "cinematic": no clamp while a sequence runs
    gsMODE_FMV = 0x20,         // "fmv": no scene rendering
    gsMODE_DEATH = 0x80        // "death"
};

// Job layouts: 0 for one worker, 1 for two or three, 3 for four to seven,
// 5 for eight or more.
enum : int32_t {
    gsLAYOUT_ONE_WORKER = 0,
    gsLAYOUT_TWO_WORKERS = 1,
    gsLAYOUT_FOUR_WORKERS = 3,
    gsLAYOUT_EIGHT_WORKERS = 5
};

typedef void (*gsFRAME_CALLBACK)();

// The clocks the timer reads and the sleep it takes; tests install their own.
struct gsFRAME_CLOCK {
    uint64_t (*getTicks)();
    int64_t (*getTickFrequency)();
    uint32_t (*getMilliseconds)();
    void (*sleep)(uint32_t ms);
};

class gsFRAME_STATE {
public:
    // Inline: every AI unit's navigation step reads it each frame.
    static float GetFrameTime() { return s_frameTime.load(std::memory_order_relaxed); }
    static void SetFrameTime(float seconds);
    // Inline: damage receivers ask on every hit.
    static float GetGameTime() { return s_gameTime.load(std::memory_order_relaxed); }
    static void SetGameTime(float seconds);
    static float GetTimeScale();
    static void SetTimeScale(float scale);

    // The frames run so far; the level loader sets it back to 0.
    static int32_t GetFrameCounter();
    static void SetFrameCounter(int32_t value);
    static void IncrementFrameCounter();

    // bits AND the current mode word.
    static uint32_t TestMode(uint32_t bits);
    static uint32_t GetMode();
    static uint32_t GetPendingMode();
    // OR bits into, or clear them from, the pending mode word (nothing for 0).
    static void SetPendingMode(uint32_t bits);
    static void ClearPendingMode(uint32_t bits);
    // Replaces the current word without any message (ApplyPendingMode, tests).
    static void SetCurrentMode(uint32_t mode);

    // The job layout chosen by the last Run; readable until the next.
    static int32_t GetLayout();
    static void SetLayout(int32_t layout);

    // Per-frame callbacks: called at the start of every frame in the order
    // of registration (and again by "process_frame" in "freeze" frames, and
    // by the loading keep-alive). Adding one twice adds it twice.
    static void AddFrameCallback(gsFRAME_CALLBACK callback);
    static void RemoveFrameCallback(gsFRAME_CALLBACK callback);
    static void RunFrameCallbacks();
    // Pre-process callbacks: called by "pre_process_frame".
    static void AddPreProcessCallback(gsFRAME_CALLBACK callback);
    static void RemovePreProcessCallback(gsFRAME_CALLBACK callback);
    static void RunPreProcessCallbacks();

    // The clocks (null: the system's). The pointer must stay valid.
    static void SetClock(const gsFRAME_CLOCK* clock);
    static const gsFRAME_CLOCK& GetClock();
    // Installs the stepped clock: its time moves only when the frame waits
    // for its least length, by `seconds` each time, so every frame lasts
    // exactly that long however fast or slow the machine runs it (runs that
    // must come out the same every time; TVX_FRAME_STEP, gs_frame.cpp).
    // `paced`: each wait also sleeps what is left of the step since the
    // last wait ended on the system's clock, so that no frame is shorter
    // than its step there either: a machine that runs frames faster than
    // the step keeps the game's time to the wall clock's pace, as games
    // meeting over the network need, whose joins and links time out on the
    // wall clock (TVX_FRAME_PACED); a slower one runs behind it as without.
    // False, and nothing changed, unless 0 < seconds <= 0.1.
    static bool UseSteppedClock(float seconds, bool paced = false);

    // Timer bookkeeping kept between frames.
    static uint64_t GetLastTicks();
    static void SetLastTicks(uint64_t ticks);
    static uint32_t GetLastMilliseconds();
    static void SetLastMilliseconds(uint32_t ms);
    // Frames per second, with the reference time and count of the last rate.
    static float GetFramesPerSecond();
    static void SetFramesPerSecond(float rate);
    static uint32_t GetRateReferenceTime();
    static int32_t GetRateReferenceCount();
    static void SetRateReference(uint32_t ms, int32_t frameCount);

    // Back to the state of a fresh process: times 0, scale 1, counter 0,
    // both mode words 0, no callbacks, the system clock (tests).
    static void ResetState();

private:
    static inline std::atomic<float> s_frameTime{0.0f};
    static inline std::atomic<float> s_gameTime{0.0f};
};
