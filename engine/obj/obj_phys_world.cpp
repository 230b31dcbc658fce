#include "engine/obj/obj_phys_world.h"

#include <atomic>

namespace {

// Read by every querying thread; installed and removed on the main thread
// while no query runs.
std::atomic<physWORLD*> gPhysWorld{nullptr};

}   // namespace

void objSetPhysWorld(physWORLD* world) { gPhysWorld.store(world, std::memory_order_release); }
physWORLD* objGetPhysWorld() { return gPhysWorld.load(std::memory_order_acquire); }
