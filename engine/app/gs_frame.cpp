#include "app/gs_frame.h"

#include <atomic>

#include "ds/ds_event.h"

namespace {
std::atomic<int32_t> gFrameCounter{0};
std::atomic<uint32_t> gMode{0};
std::atomic<uint32_t> gPendingMode{0};
} // namespace

void gsFRAME::Run()
{
    dsEVENT_MGR::ProcessEvents();
    ApplyPendingMode();
    gFrameCounter.fetch_add(1, std::memory_order_relaxed);
}

int32_t gsFRAME::GetFrameCounter() { return gFrameCounter.load(std::memory_order_relaxed); }
void gsFRAME::SetFrameCounter(int32_t value) { gFrameCounter.store(value, std::memory_order_relaxed); }

uint32_t gsFRAME::TestMode(uint32_t bits) { return gMode.load(std::memory_order_relaxed) & bits; }
uint32_t gsFRAME::GetMode() { return gMode.load(std::memory_order_relaxed); }
uint32_t gsFRAME::GetPendingMode() { return gPendingMode.load(std::memory_order_relaxed); }

void gsFRAME::SetPendingMode(uint32_t bits)
{
    if (bits)
        gPendingMode.fetch_or(bits, std::memory_order_relaxed);
}

void gsFRAME::ClearPendingMode(uint32_t bits)
{
    if (bits)
        gPendingMode.fetch_and(~bits, std::memory_order_relaxed);
}

void gsFRAME::ApplyPendingMode()
{
    gMode.store(gPendingMode.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
