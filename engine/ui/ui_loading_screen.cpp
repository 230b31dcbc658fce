#include "engine/ui/ui_loading_screen.h"

#include "engine/os/os_stand_in.h"

#include <atomic>

namespace {
std::atomic<bool> gLoadingScreenActive{false};
}   // namespace

TVX_STAND_IN("uiIsLoadingScreenActive", "the loading screen: the flag; nothing sets it");
bool uiIsLoadingScreenActive() { return gLoadingScreenActive.load(std::memory_order_relaxed); }
void uiSetLoadingScreenActive(bool active) { gLoadingScreenActive.store(active, std::memory_order_relaxed); }
