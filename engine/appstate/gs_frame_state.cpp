// The frame's state: times, counter, mode words, layout, callback lists and
// the clocks the timer reads.
#include <atomic>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_thread.h"

namespace {

uint32_t SystemMilliseconds() { return static_cast<uint32_t>(osGetTicks() / 1000000u); }

const gsFRAME_CLOCK kSystemClock = {osGetTicks, osGetTickFrequency, SystemMilliseconds, osSleep};

// The stepped clock, in nanoseconds: a wait moves it by one step whatever
// the wait asked for. Read from any thread, moved by the main thread.
std::atomic<uint64_t> gSteppedNow{0};
std::atomic<uint64_t> gStep{0};
std::atomic<bool> gStepsPaced{false};
// Paced: the system's time at the end of the last wait (main thread only).
uint64_t gPacedWaitEnd = 0;

uint64_t SteppedTicks() { return gSteppedNow.load(std::memory_order_relaxed); }
int64_t SteppedFrequency() { return 1000000000; }
uint32_t SteppedMilliseconds() { return static_cast<uint32_t>(SteppedTicks() / 1000000u); }
void SteppedSleep(uint32_t)
{
    const uint64_t step = gStep.load(std::memory_order_relaxed);
    gSteppedNow.fetch_add(step, std::memory_order_relaxed);
    if (!gStepsPaced.load(std::memory_order_relaxed))
        return;
    // What is left of the step since the last wait ended is slept, rounded
    // up to whole milliseconds, so no frame is shorter than its step.
    const uint64_t due = gPacedWaitEnd + step;
    const uint64_t now = osGetTicks();
    if (due > now)
        osSleep(static_cast<uint32_t>((due - now + 999999u) / 1000000u));
    gPacedWaitEnd = osGetTicks();
}

const gsFRAME_CLOCK kSteppedClock = {SteppedTicks, SteppedFrequency, SteppedMilliseconds, SteppedSleep};

std::atomic<float> gTimeScale{1.0f};
std::atomic<int32_t> gFrameCounter{0};
std::atomic<uint32_t> gMode{0};
std::atomic<uint32_t> gPendingMode{0};
std::atomic<int32_t> gLayout{gsLAYOUT_ONE_WORKER};

// Written on the main thread only.
const gsFRAME_CLOCK* gClock = &kSystemClock;
uint64_t gLastTicks = 0;
uint32_t gLastMilliseconds = 0;
float gFramesPerSecond = 0.0f;
uint32_t gRateReferenceTime = 0;
int32_t gRateReferenceCount = 0;

dsVECTOR<gsFRAME_CALLBACK>& FrameCallbacks()
{
    static dsVECTOR<gsFRAME_CALLBACK> list;
    return list;
}

dsVECTOR<gsFRAME_CALLBACK>& PreProcessCallbacks()
{
    static dsVECTOR<gsFRAME_CALLBACK> list;
    return list;
}

void RemoveFrom(dsVECTOR<gsFRAME_CALLBACK>& list, gsFRAME_CALLBACK callback)
{
    const int32_t index = list.FindFrom(callback);
    if (index >= 0)
        list.Erase(index);
}

// Calls by index, so that a callback may add or remove entries.
void RunAll(dsVECTOR<gsFRAME_CALLBACK>& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list[i]();
}

}   // namespace

void gsFRAME_STATE::SetFrameTime(float seconds) { s_frameTime.store(seconds, std::memory_order_relaxed); }
void gsFRAME_STATE::SetGameTime(float seconds) { s_gameTime.store(seconds, std::memory_order_relaxed); }
float gsFRAME_STATE::GetTimeScale() { return gTimeScale.load(std::memory_order_relaxed); }
void gsFRAME_STATE::SetTimeScale(float scale) { gTimeScale.store(scale, std::memory_order_relaxed); }

int32_t gsFRAME_STATE::GetFrameCounter() { return gFrameCounter.load(std::memory_order_relaxed); }
void gsFRAME_STATE::SetFrameCounter(int32_t value) { gFrameCounter.store(value, std::memory_order_relaxed); }
void gsFRAME_STATE::IncrementFrameCounter() { gFrameCounter.fetch_add(1, std::memory_order_relaxed); }

uint32_t gsFRAME_STATE::TestMode(uint32_t bits) { return gMode.load(std::memory_order_relaxed) & bits; }
uint32_t gsFRAME_STATE::GetMode() { return gMode.load(std::memory_order_relaxed); }
uint32_t gsFRAME_STATE::GetPendingMode() { return gPendingMode.load(std::memory_order_relaxed); }

void gsFRAME_STATE::SetPendingMode(uint32_t bits)
{
    if (bits)
        gPendingMode.fetch_or(bits, std::memory_order_relaxed);
}

void gsFRAME_STATE::ClearPendingMode(uint32_t bits)
{
    if (bits)
        gPendingMode.fetch_and(~bits, std::memory_order_relaxed);
}

void gsFRAME_STATE::SetCurrentMode(uint32_t mode) { gMode.store(mode, std::memory_order_relaxed); }

int32_t gsFRAME_STATE::GetLayout() { return gLayout.load(std::memory_order_relaxed); }
void gsFRAME_STATE::SetLayout(int32_t layout) { gLayout.store(layout, std::memory_order_relaxed); }

void gsFRAME_STATE::AddFrameCallback(gsFRAME_CALLBACK callback)
{
    if (callback)
        FrameCallbacks().Push(callback);
}

void gsFRAME_STATE::RemoveFrameCallback(gsFRAME_CALLBACK callback) { RemoveFrom(FrameCallbacks(), callback); }
void gsFRAME_STATE::RunFrameCallbacks() { RunAll(FrameCallbacks()); }

void gsFRAME_STATE::AddPreProcessCallback(gsFRAME_CALLBACK callback)
{
    if (callback)
        PreProcessCallbacks().Push(callback);
}

void gsFRAME_STATE::RemovePreProcessCallback(gsFRAME_CALLBACK callback) { RemoveFrom(PreProcessCallbacks(), callback); }
void gsFRAME_STATE::RunPreProcessCallbacks() { RunAll(PreProcessCallbacks()); }

void gsFRAME_STATE::SetClock(const gsFRAME_CLOCK* clock) { gClock = clock ? clock : &kSystemClock; }

bool gsFRAME_STATE::UseSteppedClock(float seconds, bool paced)
{
    if (!(seconds > 0.0f && seconds <= 0.1f))
        return false;
    gStep = static_cast<uint64_t>(static_cast<double>(seconds) * 1e9 + 0.5);
    gStepsPaced = paced;
    gPacedWaitEnd = osGetTicks();
    // It starts where the system's clock is (nanoseconds too), so that times
    // read before and after it keep their order.
    gSteppedNow = osGetTicks();
    gClock = &kSteppedClock;
    return true;
}
const gsFRAME_CLOCK& gsFRAME_STATE::GetClock() { return *gClock; }

uint64_t gsFRAME_STATE::GetLastTicks() { return gLastTicks; }
void gsFRAME_STATE::SetLastTicks(uint64_t ticks) { gLastTicks = ticks; }
uint32_t gsFRAME_STATE::GetLastMilliseconds() { return gLastMilliseconds; }
void gsFRAME_STATE::SetLastMilliseconds(uint32_t ms) { gLastMilliseconds = ms; }
float gsFRAME_STATE::GetFramesPerSecond() { return gFramesPerSecond; }
void gsFRAME_STATE::SetFramesPerSecond(float rate) { gFramesPerSecond = rate; }
uint32_t gsFRAME_STATE::GetRateReferenceTime() { return gRateReferenceTime; }
int32_t gsFRAME_STATE::GetRateReferenceCount() { return gRateReferenceCount; }

void gsFRAME_STATE::SetRateReference(uint32_t ms, int32_t frameCount)
{
    gRateReferenceTime = ms;
    gRateReferenceCount = frameCount;
}

void gsFRAME_STATE::ResetState()
{
    s_frameTime = 0.0f;
    s_gameTime = 0.0f;
    gTimeScale = 1.0f;
    gFrameCounter = 0;
    gMode = 0;
    gPendingMode = 0;
    gLayout = gsLAYOUT_ONE_WORKER;
    gClock = &kSystemClock;
    gLastTicks = 0;
    gLastMilliseconds = 0;
    gFramesPerSecond = 0.0f;
    gRateReferenceTime = 0;
    gRateReferenceCount = 0;
    FrameCallbacks().Clear();
    PreProcessCallbacks().Clear();
}
