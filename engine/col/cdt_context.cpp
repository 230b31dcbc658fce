/*
 * Publishes one context pointer: the release store pairs with the acquire load, so a reader also
 * sees the context's earlier initialisation.
 */
#include "engine/col/cdt_context.h"

#include "engine/os/os_stand_in.h"

#include <atomic>

static std::atomic<cdtCONTEXT*> g_context{nullptr};

TVX_STAND_IN("cdtCONTEXT", "the collision world's dynamic part: its revalidation does nothing; none is made");
cdtCONTEXT* cdtGetContext() { return g_context.load(std::memory_order_acquire); }
void cdtSetContext(cdtCONTEXT* context) { g_context.store(context, std::memory_order_release); }
