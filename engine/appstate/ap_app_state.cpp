/*
 * Keeps process-wide application state behind free functions: flag words, route-cache switches,
 * the application and window pointers and the video-mode hook. Flag changes are atomic
 * read-modify-writes, so concurrent ones lose no bits, but their relaxed order publishes no other
 * data. The application and hook pointers are stored with release and loaded with acquire, so a
 * reader sees what was written before the store.
 */
#include "engine/appstate/ap_app_state.h"

#include <atomic>

namespace {
std::atomic<uint32_t> gState2{0};
std::atomic<uint32_t> gRouteCacheSwitches[2] = {0, 0};
std::atomic<apAPPLICATION*> gApplication{nullptr};
pltWINDOW* gMainWindow = nullptr;
}   // namespace

uint32_t apGetState() { return ap_state::gState.load(std::memory_order_relaxed); }
void apSetState(uint32_t bits) { ap_state::gState.fetch_or(bits, std::memory_order_relaxed); }
void apClearState(uint32_t bits) { ap_state::gState.fetch_and(~bits, std::memory_order_relaxed); }
void apResetState(uint32_t value) { ap_state::gState.store(value, std::memory_order_relaxed); }

uint32_t apGetState2() { return gState2.load(std::memory_order_relaxed); }
// True when at least one of the bits is set: state 0x2 tested with 0x6 passes, and bits 0 never
// does.
bool apTestState2(uint32_t bits) { return (gState2.load(std::memory_order_relaxed) & bits) != 0; }
void apSetState2(uint32_t bits) { gState2.fetch_or(bits, std::memory_order_relaxed); }
void apClearState2(uint32_t bits) { gState2.fetch_and(~bits, std::memory_order_relaxed); }
void apResetState2(uint32_t value) { gState2.store(value, std::memory_order_relaxed); }

uint32_t apGetRouteCacheSwitch(int which)
{
    // Any index but 0 or 1 reads as 0, and the setter ignores it.
    return which == 0 || which == 1 ? gRouteCacheSwitches[which].load(std::memory_order_relaxed) : 0;
}
void apSetRouteCacheSwitch(int which, uint32_t value)
{
    if (which == 0 || which == 1)
        gRouteCacheSwitches[which].store(value, std::memory_order_relaxed);
}
bool apUsesRouteCache() { return apGetRouteCacheSwitch(0) != 0 || apGetRouteCacheSwitch(1) != 0; }

apAPPLICATION* apGetApplication() { return gApplication.load(std::memory_order_acquire); }
void apSetApplication(apAPPLICATION* application) { gApplication.store(application, std::memory_order_release); }

namespace {

std::atomic<void (*)()> gApplyVideoModeHook{nullptr};

}   // namespace

void apApplyVideoMode()
{
    // Loaded once, so the pointer tested is the one called even if the hook is replaced meanwhile.
    if (void (*hook)() = gApplyVideoModeHook.load(std::memory_order_acquire))
        hook();
}

void apSetApplyVideoModeHook(void (*hook)()) { gApplyVideoModeHook.store(hook, std::memory_order_release); }

pltWINDOW* gsGetMainWindow() { return gMainWindow; }
void gsSetMainWindow(pltWINDOW* window) { gMainWindow = window; }
