/*
 * Keeps one process-wide pointer in an atomic; the release store publishes the object's contents
 * to acquiring readers.
 */
#include "engine/obj/obj_phys_bodies.h"

#include <atomic>

namespace {

std::atomic<physINSTANCE_BODIES*> gPhysBodies{nullptr};

}   // namespace

void objSetPhysBodies(physINSTANCE_BODIES* bodies) { gPhysBodies.store(bodies, std::memory_order_release); }
physINSTANCE_BODIES* objGetPhysBodies() { return gPhysBodies.load(std::memory_order_acquire); }
