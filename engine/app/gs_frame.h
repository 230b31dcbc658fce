// The frame system: the engine's one frame state and the frame itself.
//
// gsFRAME owns what every subsystem reads of the frame: the frame time
// (scaled seconds of this frame), the time scale, the game time (sum of the
// frame times of frames in neither "pause" nor "freeze"), the frame counter,
// the current and pending mode words, the job layout, and the per-frame and
// pre-process callback lists. The pending mode word is the one other code
// writes; it becomes current at the end of a frame (ApplyPendingMode), which
// broadcasts actor message 5 and fires "MSG_CHANGE_MODE".
//
// The state lives in engine_app_services (gs_frame_state.cpp) so that lower
// subsystems read it without linking the shell; Init, Run, UpdateTime,
// ApplyPendingMode and the job graphs live in engine_app (gs_frame.cpp,
// gs_frame_jobs.cpp).
//
// Run: pump the sockets, choose the job layout from the processor count and
// "CONFIG.DisableMultithreading", pass the once-a-frame points, call the
// per-frame callbacks, measure the time (at least 5 ms a frame, clamped to
// 0.1 s), run "pre_process_frame", decide whether the scene renders and the
// frame presents, run the one-worker or the several-worker job graph, run
// the end-of-frame jobs on every worker, apply the pending mode.
//
// The state is written by the main thread; the words are atomic so that
// job threads may read them while the graph runs.
#pragma once

#include <cstdint>

class iaOBJECT;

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

// The render decision of the last frame.
struct gsFRAME_RENDER_FLAGS {
    bool renderScene;
    bool drawUserInterface;
    bool skipFinish;
    bool present;
};

class gsFRAME {
public:
    // --- the frame (engine_app) ----------------------------------------------

    // Once during start-up: clocks, the actor manager's next-frame queue,
    // frame counter 0 -> 1, the job manager (128 KB stacks), the frame
    // system's own managed object. True.
    static bool Init();
    // One frame, on the main thread.
    static void Run();
    // The timer step of Run.
    static void UpdateTime();
    // When the pending mode word differs from the current one: makes it
    // current, broadcasts actor message 5 {old, new} and fires
    // "MSG_CHANGE_MODE". Nothing when they are equal.
    static void ApplyPendingMode();
    // The render decision of the last Run.
    static gsFRAME_RENDER_FLAGS GetRenderFlags();
    // The frame system's own managed object started by Init (update
    // priority 42, a listener of message 1000); null before Init and once
    // the actor manager has destroyed it.
    static iaOBJECT* GetFrameObject();

    // --- the state (engine_app_services) -------------------------------------

    static float GetFrameTime();
    static void SetFrameTime(float seconds);
    static float GetGameTime();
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
};
