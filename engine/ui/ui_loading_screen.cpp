#include "engine/ui/ui_loading_screen.h"

#include "engine/os/os_stand_in.h"

#include <atomic>

namespace {
std::atomic<bool> gActive{false};
}   // namespace

TVX_STAND_IN("uiIsLoadingScreenActive", "the loading screen: the flag; nothing sets it");
bool uiIsLoadingScreenActive() { return gActive.load(std::memory_order_relaxed); }
void uiSetLoadingScreenActive(bool active) { gActive.store(active, std::memory_order_relaxed); }
