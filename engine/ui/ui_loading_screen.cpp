#include "engine/ui/ui_loading_screen.h"

#include <atomic>

namespace {
std::atomic<bool> gActive{false};
}   // namespace

bool uiIsLoadingScreenActive() { return gActive.load(std::memory_order_relaxed); }
void uiSetLoadingScreenActive(bool active) { gActive.store(active, std::memory_order_relaxed); }
