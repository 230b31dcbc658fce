#include "engine/obj/obj_phys_hold.h"

#include <atomic>

namespace {

// Installed and removed on the main thread, read by the threads that hold.
std::atomic<physSTEP_HOLD*> gPhysHold{nullptr};

}   // namespace

void objSetPhysHold(physSTEP_HOLD* hold) { gPhysHold.store(hold, std::memory_order_release); }
physSTEP_HOLD* objGetPhysHold() { return gPhysHold.load(std::memory_order_acquire); }
