#include "engine/col/cdt_world.h"

// Read by any thread that queues deferred work; set once during start-up.
static std::atomic<cdtWORLD*> g_world{nullptr};

cdtWORLD* cdtGetWorld() { return g_world.load(std::memory_order_acquire); }
void cdtSetWorld(cdtWORLD* world) { g_world.store(world, std::memory_order_release); }
